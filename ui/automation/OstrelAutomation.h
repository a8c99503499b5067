#pragma once
// The script document as the program's automation object: one QObject whose invokable methods and
// properties other programs call over the session bus (AutomationBus), plug-in scripts call in
// their script engine (under the name "ostrel"), and whose calls the page property serves for the
// origins the user allowed. Every call works on the main window's document on the interface
// thread and never waits there: nothing of it blocks the window ("sleep" answers later instead).
// Each plug-in gets an object of its own (forPlugin): the same calls, except that the files it
// writes must be in the plug-in's folder.

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class AutomationHost;
class COstrelDoc;
class ScriptDocument;
struct AutomationCall;
struct PageCalls;

class OstrelAutomation : public QObject, protected QDBusContext {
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
    // The option of "setUIOption" that hides ("off") or shows ("on") the docked bars.
    static constexpr const char* TOOLBARS_OPTION = "toolbars";
    // The host of "setResultsHost" that makes this program the one load-test workers report to.
    static constexpr const char* SELF_RESULTS_HOST = "self";

    // `host` (the main window) outlives the object.
    explicit OstrelAutomation(AutomationHost& host, QObject* parent = nullptr);
    ~OstrelAutomation() override;
    OstrelAutomation(const OstrelAutomation&) = delete;
    // The object a plug-in's scripts and pages call, on the same window: it writes files inside
    // the folder only (a name relative to it is in it) and serves no page's calls.
    [[nodiscard]] std::unique_ptr<OstrelAutomation> forPlugin(const std::filesystem::path& folder) const;
    OstrelAutomation& operator=(const OstrelAutomation&) = delete;
    // The window's document of the moment, whose items the bus serves as objects (ItemBusObjects).
    [[nodiscard]] ScriptDocument& scriptDocument() const;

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
    // Answers after that many milliseconds: a caller on the bus gets its reply then, while the
    // window goes on; a plug-in script waits with the window's events served meanwhile.
    Q_INVOKABLE void sleep(int milliseconds);
    // Writes the response times (CSV) to the caller's file: 0 when written, 1 otherwise (also
    // when a plug-in names a file outside its folder).
    Q_INVOKABLE uint saveResponseTimes(const QString& path);
    // Writes the script with the writer of that name ("OstrelXml" for "OstrelXmlWriter") to the
    // caller's file; the options may hold "exportImages=true", "includeResponseContent=true" and
    // "warningsAsVariable=true" (a JMeter plan's warnings into the variable "warnings"). Whether
    // it was written (never outside a plug-in's folder).
    Q_INVOKABLE bool save(const QString& writer, const QString& path, const QString& options);
    // 0 stops recording; another id records into that step (or the step around the item): the
    // step's id, or -1 when there is none.
    Q_INVOKABLE int record(uint id);
    // A page's XMLHttpRequest opened (state 0) or done (state 4) at the address, as the page's
    // wrapper reports it; the view's browse waits for it or takes its end.
    Q_INVOKABLE void xhr(uint state, const QString& data);
    // The newest response recorded under the item; null for none.
    [[nodiscard]] Q_INVOKABLE QObject* getResponse(int id);
    // The fraction ("%f") of the item done at the play position; empty when the item does not
    // exist or play stands outside it.
    [[nodiscard]] Q_INVOKABLE QString progress(int id);
    // A PNG picture, in Base64, of the named browser's window scaled to that width; empty when no
    // browser has that name or it cannot be captured.
    [[nodiscard]] Q_INVOKABLE QString screenShot(const QString& windowName, int width, const QString& unused);
    // Only the items of these comma separated ids play (with what is inside and around them).
    Q_INVOKABLE void setPlayFilter(const QString& ids);
    // Where load-test workers report their results: "self" for this program (its listener
    // starts), else a host name or address.
    Q_INVOKABLE void setResultsHost(const QString& host);
    // Only logs that it was called.
    Q_INVOKABLE void AutoCompleteSaveForm(QObject* form);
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
    OstrelAutomation(AutomationHost& host, std::filesystem::path pluginFolder);
    [[nodiscard]] COstrelDoc& document() const;
    // The file a call names, as it is written: for a plug-in's object, inside its folder or none.
    [[nodiscard]] std::optional<std::wstring> writablePath(const QString& path) const;
    // What pages of allowed origins may call beyond the calls every page server reads: the rest of
    // this object.
    [[nodiscard]] PageCalls pageCalls() const;
    // A call of a page of an allowed origin; the text of its answer goes to `answer`.
    void servePage(const AutomationCall& call, const std::function<void(const std::wstring&)>& answer);
    // A page's call of a method or property of this object by name.
    void servePageCall(const AutomationCall& call, const std::function<void(const std::wstring&)>& answer);

    AutomationHost& m_host;
    std::optional<std::filesystem::path> m_pluginFolder; // a plug-in's object: where it may write
};

} // namespace ostrel
