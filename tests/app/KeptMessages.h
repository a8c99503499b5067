#pragma once
// A message presenter for tests: keeps each message with its style instead of showing it, and
// runs an optional action while "the box is up".

#include "core/model/MessagePresenter.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

class KeptMessages : public MessagePresenter {
public:
    std::vector<std::pair<std::wstring, unsigned long>> shown;
    std::function<void()> whileShown;

    int show(const std::wstring& text, unsigned long style) override
    {
        shown.emplace_back(text, style);
        if (whileShown)
            whileShown();
        return IDOK;
    }
};

} // namespace ostrel::test
