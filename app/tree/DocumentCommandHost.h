#pragma once
// What a few item commands ask of the program's document beyond HandlerHost: linking the script
// to a variable and capturing a form populator's form again from the page. The interactive
// program's tree host offers it besides HandlerHost (find it with of); windowless trees have none
// and the commands do nothing there.

#include "app/tree/HandlerHost.h"
#include "core/model/Undo.h"

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

class Browser;
class BrowserOverlay;
class FormPopulator;

// Whether a form's capture keeps the populator's values (refreshing them) or replaces them.
enum class KeepValues { No, Yes };

class DocumentCommandHost {
public:
    DocumentCommandHost() = default;
    DocumentCommandHost(const DocumentCommandHost&) = delete;
    DocumentCommandHost& operator=(const DocumentCommandHost&) = delete;
    virtual ~DocumentCommandHost() = default;

    // Every item of the script holding the value of the document's variable of that name (and
    // every request to that host) refers to the variable instead.
    virtual void linkVariableToScript(const std::wstring& name) = 0;
    // Captures the form the populator names from its target browser's page again: the fields'
    // values into its values of the same names (KeepValues::Yes), or the fields as its values.
    // Its undo record is chained to the one before it when the capture is part of that change.
    virtual void recaptureForm(FormPopulator& populator, KeepValues keep, Undo::Chained chained) = 0;
    // Evaluates the JavaScript expression in the browser's page without waiting for it: `done`
    // runs later on this thread with the value as text, or nothing when the page could not run it.
    virtual void evaluateLater(
        Browser& browser, const std::wstring& expression, std::function<void(std::optional<std::wstring>)> done)
        = 0;

    // The overlay of the browser when it is one of the program's browser views, else null.
    [[nodiscard]] virtual BrowserOverlay* getOverlay(Browser& /*browser*/) { return nullptr; }

    // The handlers' host's document commands, or null.
    [[nodiscard]] static DocumentCommandHost* of(HandlerHost& host)
    {
        return dynamic_cast<DocumentCommandHost*>(&host);
    }
};

} // namespace ostrel
