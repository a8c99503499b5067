#pragma once
// What the commands of a recorded response's node ask of the windows: the text editor, the
// embedded browser, message boxes, the diff program and its settings. The handler decides what
// is shown; the windows only show it. A program without windows has no host: the commands do
// nothing there.

#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class TempFile;

// The preferences "Diff Program" and "Diff Capture Output".
struct DiffSettings {
    std::wstring program;
    bool captureOutput = false;
};

class ResponseViewHost {
public:
    virtual ~ResponseViewHost() = default;
    // Opens the bytes in the configured text editor, in a file with that extension (empty: none).
    virtual void showText(const std::string& content, const std::wstring& extension) = 0;
    // Shows the page; its relative addresses resolve against `baseUrl` (empty: none known).
    virtual void showPage(const std::string& html, const std::wstring& baseUrl) = 0;
    virtual void showMessage(const std::wstring& text) = 0;
    [[nodiscard]] virtual DiffSettings getDiffSettings() = 0;
    // Runs the diff program on the two files (this response's first). With output captured it
    // waits and gives the program's standard output and errors together; otherwise it starts
    // the program, gives nothing, and keeps the files until the program has ended. Throws
    // GenericException "Unable to launch executable: %s" when the program cannot be started.
    virtual std::optional<std::string> runDiff(
        const DiffSettings& settings, std::shared_ptr<TempFile> mine, std::shared_ptr<TempFile> other)
        = 0;
};

} // namespace ostrel
