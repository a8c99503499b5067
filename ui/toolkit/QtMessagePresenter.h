#pragma once
// Shows the library's user messages in a QMessageBox. Installed by the interactive program with
// MiscUtils::setMessagePresenter; a message from another thread is shown on the GUI thread while
// the caller waits for the answer.

#include "core/model/MessagePresenter.h"

#include <QMessageBox>

namespace ostrel {

class QtMessagePresenter : public MessagePresenter {
public:
    [[nodiscard]] int show(const std::wstring& text, unsigned long style) override;

    // The box's buttons and icon for a style, and the answer (IDOK ...) for a pressed button.
    [[nodiscard]] static QMessageBox::StandardButtons buttonsFor(unsigned long style);
    [[nodiscard]] static QMessageBox::Icon iconFor(unsigned long style);
    [[nodiscard]] static int answerFor(QMessageBox::StandardButton button, unsigned long style);
};

} // namespace ostrel
