#pragma once
// The main window's Capture Screenshot commands (100 %, 50 %, 25 %): a picture of the primary
// browser's page, labelled when the preference says so, put on the clipboard; the script is not
// changed. Also puts the window system's clipboard and the chart painter at the captured images'
// disposal. A child of
// the window, which owns it. GUI thread only.

#include <QObject>

#include <memory>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ChartPicturePainter;
class ScriptDocument;
class PreferenceSource;
class QtImageClipboard;

class FrameScreenShots : public QObject {
public:
    static constexpr int COMMAND_100 = 32862;
    static constexpr int COMMAND_50 = 32865;
    static constexpr int COMMAND_25 = 32866;

    // `document` and `preferences` must outlive it.
    FrameScreenShots(ScriptDocument& document, PreferenceSource& preferences, QObject* window);
    ~FrameScreenShots() override;

    // Captures at the scale and reports the outcome in a message.
    void capture(int percent);

private:
    ScriptDocument& m_document;
    PreferenceSource& m_preferences;
    std::unique_ptr<QtImageClipboard> m_clipboard;
    std::unique_ptr<ChartPicturePainter> m_charts;
};

} // namespace ostrel
