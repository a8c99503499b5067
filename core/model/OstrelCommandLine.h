#pragma once
// What the interactive program was told on its command line. Arguments are parsed in order: one
// starting with "-", or with "/" and not an absolute path, is a switch and is passed without that
// one character; option names are
// case sensitive except the variable switch "d"/"D". A switch that takes a value consumes the next
// argument. The first argument that is not a switch names the file to open.

#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class OstrelCommandLine {
public:
    // What the program should do with the file, as the desktop's document switches say.
    enum class ShellCommand { FileNew, FileOpen, AppRegister, AppUnregister };

    // Bad values ("/playItem abc") are reported on `errors` (standard error by default).
    explicit OstrelCommandLine(std::ostream* errors = nullptr);

    // Parses the arguments (without the program name) in order.
    void parse(const std::vector<std::wstring>& arguments);
    // One argument, as parse() passes it: switch character removed and isFlag set for switches.
    void ParseParam(std::wstring_view param, bool isFlag, bool isLast);

    // The desktop's own fields.
    bool showSplash = true;
    bool runEmbedded = false;
    bool runAutomated = false;
    ShellCommand shellCommand = ShellCommand::FileNew;
    std::wstring fileName;

    bool registerFlag = false; // "register"
    bool unregisterFlag = false; // "unregister": takes back what "register" gave the desktop
    bool play = false; // "play", "playAll"
    bool playAll = false; // "playAll"
    bool noSplash = false; // "nosplash"
    bool autoExit = false; // "autoExit"
    bool saveReport = false; // "saveReport <file>"
    bool saveSummary = false; // "saveSummary <file>"
    bool quiet = false; // "quiet"
    std::wstring summaryFile;
    int playItemId = 0; // "playItem <id>"
    std::wstring pendingOption;
    std::wstring reportFile;
    std::map<std::wstring, std::wstring> variables; // "D name=value"
    std::wstring installDir; // "installdir=<folder>"

private:
    void parsePlatformParam(std::wstring_view param, bool isFlag, bool isLast);
    void parsePlayItemId(std::wstring_view param);
    void finishParsing();

    std::ostream* m_errors;
};

} // namespace ostrel
