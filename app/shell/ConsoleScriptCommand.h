#pragma once
// The page script console's "Add to script" menu: the console's text becomes a JScript item, or
// an assertion holding a JScript check, at the end of the recording step, set to run in the frame
// the console runs in (its window name; none for the top window). The new item's property sheet
// opens next. Adding it can be undone. Runs on the thread that owns the document.

#include <string>
#include <string_view>

namespace ostrel {

class PlayDocument;
class RecordingHost;
class ScriptItem;

class ConsoleScriptCommand {
public:
    static constexpr std::wstring_view ITEM_NAME = L"JScript";
    static constexpr std::wstring_view NO_SCRIPT
        = L"No script entered.\r\n\r\nPlease enter some JScript to add to your script";

    enum class Kind { Item, Check };

    // The item added (the Execute, or the Assertion holding the check), or null: nothing is added
    // without a recording step, and an empty (blank) script shows NO_SCRIPT instead.
    static ScriptItem* run(PlayDocument& document, RecordingHost& recording, Kind kind, const std::wstring& script,
        const std::wstring& frameName);
    // Whether the script holds more than blanks.
    [[nodiscard]] static bool hasScript(const std::wstring& script);
};

} // namespace ostrel
