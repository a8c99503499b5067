#pragma once
// The script document as the program's automation object: one QObject whose invokable methods and
// properties other programs call over the session bus (AutomationBus), plug-in scripts call in
// their script engine (under the name "ostrel"), and whose calls the page property serves for the
// origins the user allowed. Every call works on the main window's document on the interface
// thread and never waits there: nothing of it blocks the window.

#include <QObject>
#include <QString>

#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class CMainFrame;
class COstrelDoc;
struct AutomationCall;

class OstrelAutomation : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ostrel.Ostrel2")
    Q_PROPERTY(bool Visible READ isVisible WRITE setVisible)
    Q_PROPERTY(QString version READ version WRITE setVersion)
    Q_PROPERTY(int current READ current WRITE setCurrent)
    // The root item, for scripts (other programs read items by id through summary and seek).
    Q_PROPERTY(QObject* script READ script WRITE setScript)
public:
    // The option of "setUIOption" that sets the window state ("maximize", "minimize", "normal", "hide").
    static constexpr const char* WINDOW_STATE_OPTION = "windowstate";

    // `frame` outlives the object.
    explicit OstrelAutomation(CMainFrame& frame, QObject* parent = nullptr);
    ~OstrelAutomation() override;
    OstrelAutomation(const OstrelAutomation&) = delete;
    OstrelAutomation& operator=(const OstrelAutomation&) = delete;

    [[nodiscard]] bool isVisible() const;
    void setVisible(bool visible);
    [[nodiscard]] QString version() const;
    void setVersion(const QString& value);
    [[nodiscard]] QObject* script() const;
    void setScript(QObject* value);
    [[nodiscard]] int current() const;
    void setCurrent(int id);

    // Does nothing: answers true.
    Q_INVOKABLE bool openFile(const QString& path);
    // Drops the open script without a question and opens the file; whether it opened (never
    // while a script plays: the calls arrive while the window waits for a page).
    Q_INVOKABLE bool openFile2(const QString& path);
    Q_INVOKABLE void play();
    Q_INVOKABLE void playAll();
    [[nodiscard]] Q_INVOKABLE bool isPlaying();
    // The variable's value; empty when there is no such variable.
    [[nodiscard]] Q_INVOKABLE QString getVariable(const QString& name);
    Q_INVOKABLE void setVariable(const QString& name, const QString& value);
    Q_INVOKABLE void deleteVariable(const QString& name);
    // The names joined by ",".
    [[nodiscard]] Q_INVOKABLE QString getVariableNames();
    Q_INVOKABLE bool addValue(const QString& name, const QString& value);
    Q_INVOKABLE bool setVariableProperty(const QString& name, const QString& property, const QString& value);
    [[nodiscard]] Q_INVOKABLE QString getVariableProperty(const QString& name, const QString& property);
    // A line at alert level in the "Message" log.
    Q_INVOKABLE void info(const QString& text);
    Q_INVOKABLE void clearResponses();
    // The text with the variables' values put in.
    [[nodiscard]] Q_INVOKABLE QString eval(const QString& text);
    // The attribute ("played", "succeeded", "failed", ...) of the item's summary; 0 when the item
    // does not exist or has no summary.
    [[nodiscard]] Q_INVOKABLE int summary(int id, const QString& attribute);
    // The outcome a page or plug-in script hands back to the item that ran it.
    Q_INVOKABLE void result(const QString& operation, int status, const QString& output);
    // Moves the play position so that the next play starts at the item; the id of the item it
    // stands before, or -1.
    Q_INVOKABLE int seek(int id);
    Q_INVOKABLE void setSilent(bool silent);
    Q_INVOKABLE void setUIOption(const QString& option, const QString& value);
    [[nodiscard]] Q_INVOKABLE int getThreadCount(int ignored1, int ignored2);
    [[nodiscard]] Q_INVOKABLE int getProcessId();
    // Drops the open script without a question and closes the window once the call has returned.
    Q_INVOKABLE void quit();

    static log4cpp::Category& log;

private:
    [[nodiscard]] COstrelDoc& document() const;
    // A call of a page of an allowed origin; the text of its answer.
    std::wstring servePage(const AutomationCall& call);

    CMainFrame& m_frame;
};

} // namespace ostrel
