#pragma once
// The windows' side of saving tools and templates, scripted: answers the dialogs and questions as
// told and keeps what it was asked and shown.

#include "app/tree/SaveToolHost.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrel::test {

class ScriptedSaveToolHost : public SaveToolHost {
public:
    std::optional<SaveToolChoice> askSaveTool(const SaveToolChoice& proposed, bool scriptSaved) override
    {
        asked = proposed;
        askedWithScriptSaved = scriptSaved;
        return answer;
    }
    std::optional<std::wstring> askFileName(const std::wstring& /*caption*/, const std::wstring& proposed) override
    {
        proposedName = proposed;
        return nameAnswer;
    }
    std::optional<std::wstring> askTemplateFile(const std::wstring& folder, const std::wstring& proposed) override
    {
        templateFolders.push_back(folder);
        proposedName = proposed;
        return templateAnswer;
    }
    bool openInNewWindow(const std::wstring& path) override
    {
        opened.push_back(path);
        return true;
    }
    bool confirm(const std::wstring& question) override
    {
        questions.push_back(question);
        const bool yes = !confirmations.empty() && confirmations.front();
        if (!confirmations.empty())
            confirmations.erase(confirmations.begin());
        return yes;
    }
    void showError(const std::wstring& message) override { errors.push_back(message); }

    std::optional<SaveToolChoice> answer;
    std::optional<std::wstring> nameAnswer; // nothing: the name is cancelled
    std::vector<bool> confirmations; // answers to the questions, in order; No once they run out
    std::optional<std::wstring> templateAnswer; // the template file chosen; nothing: cancelled
    std::vector<std::wstring> templateFolders; // where each template dialog started
    std::optional<SaveToolChoice> asked;
    bool askedWithScriptSaved = false;
    std::wstring proposedName;
    std::vector<std::wstring> opened;
    std::vector<std::wstring> questions;
    std::vector<std::wstring> errors;
};

} // namespace ostrel::test
