/*
 * Carries out the calls by which plug-in scripts, web pages and other programs steer the
 * application: opening and playing scripts, variables, recording, exports, screen shots and window
 * state. Methods fetch the document, engine or window from the host when they run and keep no
 * reference to them. Page calls enter through servePage(), which serves a few directly and sends
 * the rest to servePageCall() to be found by name. An object made by forPlugin() shares the host
 * but has a plug-in folder, which limits where its exports may write, and registers itself
 * nowhere.
 */
#include "ui/automation/OstrelAutomation.h"

#include "ui/automation/InvokeByName.h"
#include "ui/automation/ItemAutomation.h"
#include "ui/automation/ScriptAutomation.h"
#include "ui/browser/ViewAutomation.h"
#include "core/browser/PageAutomation.h"
#include "ui/automation/AutomationHost.h"
#include "app/shell/DocumentCommands.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/DocumentExporter.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/OperationResult.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptIterator.h"
#include "core/model/Summary.h"
#include "core/model/Variable.h"
#include "core/model/Version.h"
#include "app/items/capture/WindowCapture.h"
#include "app/items/save/ResponseTimeWriter.h"
#include "app/items/save/SaveItem.h"
#include "app/loadtest/LoadTestContext.h"
#include "app/shell/JMeterWarnings.h"
#include "app/shell/PlayProgress.h"
#include "app/shell/Preferences.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/ScriptIdsPlayFilter.h"
#include "app/tree/ItemHandler.h"
#include "core/browser/Response.h"
#include "core/engine/Step.h"
#include "ui/browser/CBrowserView.h"
#include "ui/toolkit/ViewControlBars.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QMainWindow>
#include <QTimer>

#include <log4cpp/Category.hh>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <functional>
#include <set>

#include <unistd.h>

namespace ostrel {

log4cpp::Category& OstrelAutomation::log = logCategory("OstrelAutomation");

namespace {

log4cpp::Category& messageLog = logCategory("Message");

// An answer as a page reads it: a text as it is, true or false, a number, an item's values as a
// JSON object; nothing for none.
std::wstring pageText(const QVariant& value)
{
    // An invalid QVariant, which stands for no value, becomes an empty text. Maps need a case of
    // their own because QVariant cannot turn one into a string; other types go through toString(),
    // so the number 12 becomes "12".
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return value.toBool() ? L"true" : L"false";
    case QMetaType::QVariantMap:
        return QString::fromUtf8(
            QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact))
            .toStdWString();
    default:
        return value.toString().toStdWString();
    }
}

constexpr std::wstring_view SET_SCRIPT_WARNING
    = L"Attempt to set ostrel script made.  This feature is NOT IMPLEMENTED.";
constexpr std::wstring_view SET_VERSION_WARNING = L"Attempt to set version: ignored";
constexpr std::wstring_view SEEK_NOT_FOUND = L"Unable to seek to item %d:  item not found.";
constexpr std::wstring_view CURRENT_INVALID = L"Attempt to set play position to invalid script id: %d";
// Takes the id first and the item's type second, the order in which setCurrent() passes them.
constexpr std::wstring_view CURRENT_NOT_PLAYABLE = L"Attempt to set play position to non-playable item %d (type = %s)";
// The refused value comes first, then the option's name.
constexpr std::wstring_view INVALID_WINDOW_STATE = L"Invalid window state %s specified for option %s";
constexpr std::wstring_view SAVE_FAILED = L"Error while exporting data to path %s";
constexpr std::wstring_view XHR_NULL_DATA = L"XMLHttpRequest reported with NULL data";
constexpr std::wstring_view XHR_DETECTED = L"XMLHttpRequest detected - state: %d  data:%s";
constexpr std::wstring_view RESPONSE_INVALID_ID = L"Response requested for invalid id %d";
constexpr std::wstring_view RESPONSE_INVALID_ITEM
    = L"Response requested for invalid item %d.  Item does not exist or is not playable.";
constexpr std::wstring_view RESPONSE_FOUND = L"Found response %d as result for newest response for item %d";
constexpr std::wstring_view PROGRESS_OUTSIDE = L"Failed to find play item within requested status item";
constexpr std::wstring_view PLAY_FILTER_SETTING = L"Setting play filter to ids: %s";
constexpr std::wstring_view PLAY_FILTER_SET = L"Set new play filter to include %d script items";
constexpr std::wstring_view RESULTS_HOST_SETTING = L"Setting external results host: %s";
constexpr std::wstring_view AUTO_COMPLETE_CALLED = L"AutoCompleteSaveForm called on form 0x%x";
// The longest "sleep": a caller asking for more waits this long.
constexpr int MAX_SLEEP_MS = 24 * 60 * 60 * 1000;

// A host name or address (IPv6 in brackets) that workers can be told to report to: nothing that
// could carry a port, a path, blanks or an option into the command line that starts a worker.
bool isHostName(const std::wstring& host)
{
    // A leading hyphen is refused because a command line could read the name as an option. 253
    // characters is the longest a DNS name can be in text form.
    if (host.empty() || host.size() > 253 || host.front() == L'-')
        return false;
    // A colon is accepted only between brackets, so a name followed by a colon and a port fails
    // the test below. The size test refuses "[]", which has nothing inside.
    if (host.front() == L'[')
        return host.size() > 2 && host.back() == L']' && std::all_of(host.begin() + 1, host.end() - 1, [](wchar_t c) {
            return std::iswxdigit(c) || c == L':' || c == L'.';
        });
    // The range is tested before iswalnum, whose answer for other characters depends on the
    // locale: only ASCII letters and digits pass.
    return std::all_of(host.begin(), host.end(),
        [](wchar_t c) { return (c < 128 && std::iswalnum(c)) || c == L'.' || c == L'-' || c == L'_'; });
}

std::wstring text(const QString& value) { return value.toStdWString(); }

// Whether the file (both paths canonical) lies below the folder.
bool isInsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    // Paths are compared part by part, not as text: for the folder "/a/b", the file "/a/b/c" is
    // inside while "/a/bc" is not, although its text begins the same. The folder itself is not
    // inside either, because nothing of the file's path is left after the match.
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return end == folder.end() && at != file.end();
}

} // namespace

// Makes the program's main automation object, which pages and script host items reach. Both
// registrations refer to this object, so the destructor has to take them back.
OstrelAutomation::OstrelAutomation(AutomationHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
    // Pages of the origins the user allowed reach the same calls through their "ostrel" property.
    ViewAutomation::setProgramCalls(
        [this](const AutomationCall& call, const ViewAutomation::Answer& answer) { servePage(call, answer); },
        pageCalls());
    // The document's script host items see this object as their "ostrel".
    if (ScriptSiteHost* sites = ScriptSiteHost::hostOf(&document()))
        sites->setAutomation(scriptAutomationOf(*this));
}

// Used for plug-ins: the folder switches writablePath() to its check and tells the destructor that
// there is nothing to unregister.
OstrelAutomation::OstrelAutomation(AutomationHost& host, std::filesystem::path pluginFolder)
    : m_host(host)
    , m_pluginFolder(std::move(pluginFolder))
{
}

OstrelAutomation::~OstrelAutomation()
{
    // Only the object without a folder registered itself. Were the test missing, the end of one
    // plug-in's object would cut pages and script host items off from the main one. The host must
    // still be alive here, as its document is asked for.
    if (!m_pluginFolder) {
        ViewAutomation::setProgramCalls({});
        if (ScriptSiteHost* sites = ScriptSiteHost::hostOf(&document()))
            sites->setAutomation({});
    }
}

std::unique_ptr<OstrelAutomation> OstrelAutomation::forPlugin(const std::filesystem::path& folder) const
{
    // The new object belongs to the caller and works on the same document and window as this one.
    return std::unique_ptr<OstrelAutomation>(new OstrelAutomation(m_host, folder));
}

// Gives the path to write to, or nothing when a plug-in may not write there. The main object gets
// its path back as it came; a plug-in's path is taken relative to its folder.
std::optional<std::wstring> OstrelAutomation::writablePath(const QString& path) const
{
    if (!m_pluginFolder)
        return text(path);
    // A link inside the folder that leads out of it leads out: the names are compared resolved.
    std::error_code error;
    // The weak form accepts parts that do not exist yet, which is needed for a file about to be
    // created.
    const std::filesystem::path folder = std::filesystem::weakly_canonical(*m_pluginFolder, error);
    // A failure for the folder skips the second call, which would otherwise reset the error. For
    // the folder "/p", "out/x.txt" becomes "/p/out/x.txt" and passes, while "../x.txt" becomes
    // "/x.txt" and is refused. An absolute path replaces the folder when joined, so it passes only
    // if it leads back inside.
    const std::filesystem::path file = error
        ? std::filesystem::path()
        : std::filesystem::weakly_canonical(*m_pluginFolder / std::filesystem::path(text(path)), error);
    if (error || path.isEmpty() || !isInsideFolder(file, folder)) {
        logError(log, L"A plugin may write files of its own folder only, not %s", text(path));
        return std::nullopt;
    }
    return file.wstring();
}

// Collects by reflection the names that pages may use, so a new invokable method or property of
// this class is offered without an entry here. One that pages should not see has to be erased
// below.
PageCalls OstrelAutomation::pageCalls() const
{
    PageCalls offered;
    for (const QString& name : invokableNames(*metaObject()))
        offered.methods.insert(name.toStdString());
    const QMetaObject& meta = *metaObject();
    // Starting at the offset leaves out properties inherited from QObject, such as objectName.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        offered.properties.insert(meta.property(i).name());
    // The version is the property's own value; these two are the bus's only.
    offered.properties.erase("version");
    // Erasing a name that is not in the set does nothing and gives no error, so these texts have
    // to follow if the methods are renamed.
    offered.methods.erase("setResultsHost");
    offered.methods.erase("getProcessId");
    return offered;
}

// Handles one call from a page and passes the result to answer as text. The branches answer before
// they return, except for a sleep, which servePageCall() answers later from a timer.
void OstrelAutomation::servePage(const AutomationCall& call, const std::function<void(const std::wstring&)>& answer)
{
    switch (call.method) {
    case AutomationCall::Method::OpenFile:
        // This case, like Summary and Eval, needs the first entry of call.texts to be present.
        return answer(openFile2(QString::fromStdWString(call.texts.at(0))) ? L"true" : L"false");
    case AutomationCall::Method::Play:
        play();
        return answer({});
    case AutomationCall::Method::PlayAll:
        playAll();
        return answer({});
    case AutomationCall::Method::IsPlaying:
        return answer(isPlaying() ? L"true" : L"false");
    case AutomationCall::Method::Summary:
        // The item id travels in the status field of the call, and the attribute's name in its
        // first text.
        return answer(
            std::to_wstring(summary(static_cast<int>(call.status), QString::fromStdWString(call.texts.at(0)))));
    case AutomationCall::Method::Eval:
        return answer(eval(QString::fromStdWString(call.texts.at(0))).toStdWString());
    case AutomationCall::Method::Other:
        return servePageCall(call, answer);
    default:
        return answer({});
    }
}

void OstrelAutomation::servePageCall(const AutomationCall& call, const std::function<void(const std::wstring&)>& answer)
{
    const QString name = QString::fromStdString(call.name);
    // Text that is not a JSON array yields an empty list, so it counts as a call without
    // arguments.
    const QVariantList arguments
        = QJsonDocument::fromJson(QByteArray::fromStdString(call.arguments)).array().toVariantList();
    // Taken out before the lookup by name: sleep() itself would run a nested event loop here and
    // hold up the return to the page's view.
    if (name == QLatin1String("sleep")) {
        // The page's promise resolves after the time; the window goes on meanwhile.
        const int wait = std::clamp(arguments.value(0).toInt(), 0, MAX_SLEEP_MS);
        // With this object as the timer's context, the answer is dropped if the object is deleted
        // first. A missing argument counts as 0.
        QTimer::singleShot(wait, Qt::PreciseTimer, this, [answer] { answer({}); });
        return;
    }
    QVariant value;
    const QMetaObject& meta = *metaObject();
    // Properties are tried before methods. An unknown name has index -1 and an inherited property
    // lies below the offset, so both fall through, and so does a call with two or more arguments,
    // since a property takes none to be read and one to be written.
    if (const int index = meta.indexOfProperty(call.name.c_str());
        index >= meta.propertyOffset() && arguments.size() <= 1) {
        const QMetaProperty property = meta.property(index);
        if (arguments.isEmpty())
            value = plainAnswer(property.read(this));
        else
            property.write(this, arguments.front());
    } else if (const std::optional<QVariant> returned = invokeByName(*this, name, arguments)) {
        value = plainAnswer(*returned);
    } else {
        logWarn(log, L"A page called %s with %d arguments, which the program does not offer", name.toStdWString(),
            static_cast<int>(arguments.size()));
    }
    // Reached also after a property was written or nothing was found; value is then invalid and
    // the page gets an empty text instead of waiting on.
    answer(pageText(value));
}

COstrelDoc& OstrelAutomation::document() const { return m_host.document(); }

ScriptDocument& OstrelAutomation::scriptDocument() const { return document(); }

bool OstrelAutomation::isVisible() const { return m_host.mainWindow().isVisible(); }

void OstrelAutomation::setVisible(bool visible) { m_host.mainWindow().setVisible(visible); }

QString OstrelAutomation::version() const { return QString::number(FORMAT_VERSION_CODE); }

void OstrelAutomation::setVersion(const QString&) { logWarn(log, SET_VERSION_WARNING); }

// Reading the property makes a new wrapper each time; it refers to the root by id.
QObject* OstrelAutomation::script() const { return ItemAutomation::of(document(), &document().getRoot()); }

void OstrelAutomation::setScript(QObject*) { logWarn(log, SET_SCRIPT_WARNING); }

int OstrelAutomation::current() const
{
    const Playable* item = document().getEngine().getCurrentPlayingItem();
    // 0 means that the engine has no current playing item.
    return item ? static_cast<int>(item->getId()) : 0;
}

// Moves the play position to the item with this id. The item has to exist and be a Playable;
// otherwise the position stays and the reason is logged.
void OstrelAutomation::setCurrent(int id)
{
    COstrelDoc& doc = document();
    ScriptItem* item = doc.getRoot().find(id);
    if (!item)
        logError(log, CURRENT_INVALID, id);
    else if (dynamic_cast<Playable*>(item))
        doc.getEngine().setPlayPosition(*item);
    else
        logError(log, CURRENT_NOT_PLAYABLE, id, item->getProperty(L"itemType"));
    doc.updateViews(hints::PLAY_POSITION_SET, nullptr);
}

bool OstrelAutomation::openFile(const QString&) { return true; }

bool OstrelAutomation::openFile2(const QString& path)
{
    // Calls arrive while the window waits for a page inside play: the script that plays stays.
    if (document().isPlaying()) {
        // Refused before the modified flag is cleared below, so the script that stays open also
        // stays marked as changed.
        logWarn(log, L"%s was not opened: a script plays", text(path));
        return false;
    }
    // A program that opens a script means the open one to go: no question about its changes.
    document().setModifiedFlag(false);
    return m_host.openDocument(text(path));
}

void OstrelAutomation::play() { m_host.play(); }

void OstrelAutomation::playAll() { m_host.playAll(); }

bool OstrelAutomation::isPlaying() { return document().isPlaying(); }

QString OstrelAutomation::getVariable(const QString& name)
{
    const std::shared_ptr<Variable> variable = document().getVariable(text(name));
    // An unknown name gives a null string.
    return variable ? QString::fromStdWString(variable->getValue()) : QString();
}

void OstrelAutomation::setVariable(const QString& name, const QString& value)
{
    document().setVariableValue(text(name), text(value));
}

void OstrelAutomation::deleteVariable(const QString& name) { document().removeVariable(text(name)); }

QString OstrelAutomation::getVariableNames() { return QString::fromStdWString(document().variables().names()); }

bool OstrelAutomation::addValue(const QString& name, const QString& value)
{
    return document().variables().addValueToVariable(text(name), text(value));
}

bool OstrelAutomation::setVariableProperty(const QString& name, const QString& property, const QString& value)
{
    return document().variables().setVariableProperty(text(name), text(property), text(value));
}

QString OstrelAutomation::getVariableProperty(const QString& name, const QString& property)
{
    return QString::fromStdWString(document().variables().getVariableProperty(text(name), text(property)));
}

void OstrelAutomation::info(const QString& message)
{
    // Passing a std::string picks the log4cpp overload that logs the text as it is; with a char
    // pointer, a percent sign in the message would be read as a format.
    messageLog.alert(message.isNull() ? std::string("null") : message.toStdString());
}

void OstrelAutomation::clearResponses()
{
    // Removing the responses changes the tree that a playing script works on, so the call is
    // refused until play has ended.
    if (document().isPlaying()) {
        logWarn(log, L"The responses were not cleared: a script plays");
        return;
    }
    DocumentCommands(document()).removeResponses(&document().getRoot());
}

QString OstrelAutomation::eval(const QString& value)
{
    return QString::fromStdWString(document().expandVariables(text(value)));
}

int OstrelAutomation::summary(int id, const QString& attribute)
{
    // The cast of a null pointer is null again, so an unknown id and an item without summary
    // values both end in 0. A caller cannot tell that from an attribute whose value is 0.
    const auto* item = dynamic_cast<const Summarizable*>(document().getRoot().find(id));
    return item ? static_cast<int>(item->getAttribute(text(attribute))) : 0;
}

void OstrelAutomation::result(const QString& operation, int status, const QString& output)
{
    document().setScriptResult(std::make_shared<OperationResult>(text(operation), status, text(output)));
}

// Puts the engine's play position on the item, or on the next one that can play, and answers with
// the id of the engine's current playing item, or -1 if there is none.
int OstrelAutomation::seek(int id)
{
    COstrelDoc& doc = document();
    ScriptItem* item = doc.getRoot().find(id);
    if (!item) {
        logInfo(messageLog, SEEK_NOT_FOUND, id);
        return -1;
    }
    ScriptEngine& engine = doc.getEngine();
    // A reference to the engine's own position, not a copy: the moves below change where play goes
    // on.
    ScriptIterator& position = engine.getPlayPosition();
    position.seek(item);
    // A search that ran off the end is repeated once after a reset. An item that was missed from
    // the old position can then still be found.
    if (position.getFinished()) {
        position.reset();
        position.seek(item);
    }
    // nextPlayItem() is asked only if there is no current playing item yet; an item that can play
    // by itself is kept as it is.
    if (!engine.getCurrentPlayingItem() && !engine.nextPlayItem(false, position))
        return -1;
    // Asked for again because nextPlayItem() may have changed it.
    const Playable* playing = engine.getCurrentPlayingItem();
    const int answer = playing ? static_cast<int>(playing->getId()) : -1;
    // The id was taken before this step back, which moves the shared position once more.
    position.reverse();
    return answer;
}

void OstrelAutomation::setSilent(bool silent) { document().getEngine().setSilent(silent); }

// Option names and values are compared exactly, case included. An unknown option, or a toolbar
// value other than "on" and "off", is ignored silently; an unknown window state is logged.
void OstrelAutomation::setUIOption(const QString& option, const QString& value)
{
    if (option == QLatin1String(TOOLBARS_OPTION)) {
        if (value == QLatin1String("off"))
            m_host.bars().showToolbars(ViewControlBars::Visibility::Hide);
        else if (value == QLatin1String("on"))
            m_host.bars().showToolbars(ViewControlBars::Visibility::Show);
        return;
    }
    if (option != QLatin1String(WINDOW_STATE_OPTION))
        return;
    if (value == QLatin1String("maximize"))
        m_host.mainWindow().showMaximized();
    else if (value == QLatin1String("minimize"))
        m_host.mainWindow().showMinimized();
    else if (value == QLatin1String("normal"))
        m_host.mainWindow().showNormal();
    else if (value == QLatin1String("hide"))
        m_host.mainWindow().hide();
    else
        logWarn(log, INVALID_WINDOW_STATE, text(value), text(option));
}

// Both arguments are ignored: the count is that of the document's play as a whole.
int OstrelAutomation::getThreadCount(int, int) { return document().play().getThreadCount(); }

int OstrelAutomation::getProcessId() { return static_cast<int>(::getpid()); }

// Waits without blocking the window, in one of two ways: a bus caller gets its reply late, while
// another caller is held in a nested event loop. Pages do not come here, as servePageCall() has
// its own timer for them.
void OstrelAutomation::sleep(int milliseconds)
{
    // A negative time counts as 0, and the upper bound is 86,400,000 ms, one day.
    const int wait = std::clamp(milliseconds, 0, MAX_SLEEP_MS);
    if (calledFromDBus()) {
        // The caller waits for the reply; the window does not. A precise timer: a coarse one may
        // end a long sleep up to a twentieth early.
        setDelayedReply(true);
        // message() and connection() are valid only during the call, so the finished reply and a
        // copy of the connection travel in the lambda. If this object is deleted before the timer
        // ends, no reply is sent.
        QTimer::singleShot(wait, Qt::PreciseTimer, this,
            [bus = connection(), answer = message().createReply()]() mutable { static_cast<void>(bus.send(answer)); });
        return;
    }
    // A plug-in script waits for the call to return: the window's events are served meanwhile.
    QEventLoop loop;
    // The timer is started first because exec() returns only after quit(). While the loop runs,
    // further calls can reach this object, so the state of the document may differ after a sleep.
    QTimer::singleShot(wait, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

uint OstrelAutomation::saveResponseTimes(const QString& path)
{
    const std::optional<std::wstring> file = writablePath(path);
    if (!file)
        return 1U;
    ResponseTimeWriter writer;
    // 0 means success and 1 failure, including a path refused for a plug-in. This is the opposite
    // sense of the bool that save() returns.
    return document().exporter().exportDocument(writer, *file, L"", ExportMode::Replace) ? 0U : 1U;
}

// Exports the script with the writer named by the caller, through a temporary SaveItem. False
// covers a refused path, warnings left by the writer and exceptions.
bool OstrelAutomation::save(const QString& writer, const QString& path, const QString& options)
{
    COstrelDoc& doc = document();
    const std::optional<std::wstring> file = writablePath(path);
    if (!file)
        return false;
    try {
        SaveItem item(&doc);
        item.setFileName(*file);
        // The caller gives the name without its ending: "JMeter" becomes "JMeterWriter".
        const std::wstring writerClass = text(writer) + L"Writer";
        item.setWriterClass(writerClass);
        // Options are found as pieces of text, so their order and separator do not matter, but the
        // spelling does: "exportImages = true" with blanks is not recognised.
        if (options.contains(QLatin1String("exportImages=true")))
            item.setExportImages(true);
        if (options.contains(QLatin1String("includeResponseContent=true")))
            item.setIncludeResponseContent(true);
        // Gathered before the export runs and only for writers whose name begins with JMeter. A
        // script can read the result afterwards as the variable "warnings".
        if (options.contains(QLatin1String("warningsAsVariable=true")) && writerClass.starts_with(L"JMeter")) {
            const std::wstring warnings = collectJMeterWarnings(doc.getRoot());
            if (!warnings.empty())
                doc.setVariableValue(L"warnings", warnings);
        }
        static_cast<void>(item.execute());
        // The item keeps what went wrong as its warnings: the file was not written then.
        if (!item.getSubItems().empty()) {
            logWarn(log, SAVE_FAILED, text(path));
            return false;
        }
        return true;
    } catch (const std::exception&) {
        logWarn(log, SAVE_FAILED, text(path));
        return false;
    }
}

// An id of 0 stops a running recording and answers 0. Another id starts recording in the step that
// is or contains the item and answers with that step's id, or -1 if there is no such item or step.
int OstrelAutomation::record(uint id)
{
    COstrelDoc& doc = document();
    ScriptEngine& engine = doc.getEngine();
    if (id == 0) {
        if (engine.isRecording())
            engine.getCurrentState().stop();
        return 0;
    }
    ScriptItem* item = doc.getRoot().find(static_cast<long>(id));
    if (!item)
        return -1;
    // The id may belong to something inside a step. For an item within step 12, the cast fails,
    // the enclosing step is found and the answer is 12.
    auto* step = dynamic_cast<Step*>(item);
    if (!step)
        step = findEnclosingStep(*item);
    if (!step)
        return -1;
    // The step is made current before recording starts, so that the recording state finds it set.
    doc.setCurrentStep(step);
    engine.getCurrentState().record();
    return static_cast<int>(step->getId());
}

void OstrelAutomation::xhr(uint state, const QString& data)
{
    if (data.isNull()) {
        logWarn(log, XHR_NULL_DATA);
        return;
    }
    logInfo(log, XHR_DETECTED, state, text(data));
    // The cast gives null both when there is no active browser and when it is not a CBrowserView;
    // the report then ends with the log line above. Only states 0 and 4 are passed on to the view.
    auto* view = dynamic_cast<CBrowserView*>(document().getActiveBrowser());
    if (!view || (state != 0 && state != 4))
        return;
    view->reportXhr(static_cast<int>(state), text(data));
}

// Finds the latest response anywhere below a playable item and gives it as an item object, or null
// if it has none.
QObject* OstrelAutomation::getResponse(int id)
{
    if (id <= 0) {
        logError(log, RESPONSE_INVALID_ID, id);
        return nullptr;
    }
    COstrelDoc& doc = document();
    ScriptItem* item = doc.getRoot().find(id);
    if (!item || !dynamic_cast<Playable*>(item)) {
        logError(log, RESPONSE_INVALID_ITEM, id);
        return nullptr;
    }
    const Response* newest = nullptr;
    // Declared as a std::function so that the lambda can call itself by name. It visits all levels
    // below the item but does not test the item itself.
    const std::function<void(const ScriptItem&)> walk = [&](const ScriptItem& at) {
        for (const auto& child : at.getSubItems()) {
            // The strict comparison keeps the first of equal times: for the stamps 5, 9 and 9 in
            // this order, the first response with 9 wins.
            if (const auto* response = dynamic_cast<const Response*>(child.get());
                response && (!newest || response->getTimeStamp() > newest->getTimeStamp()))
                newest = response;
            walk(*child);
        }
    };
    walk(*item);
    logDebug(log, RESPONSE_FOUND, newest ? newest->getId() : -1L, id);
    return newest ? ItemAutomation::of(doc, newest) : nullptr;
}

// Tells how far play has come within the item with this id. The text is null if the item does not
// exist or play is elsewhere.
QString OstrelAutomation::progress(int id)
{
    COstrelDoc& doc = document();
    const ScriptItem* scope = doc.getRoot().find(id);
    if (!scope)
        return {};
    const ScriptItem* at = doc.getEngine().getPlayPosition().current();
    // The position counts as inside if it is the item itself or has it among its ancestors.
    if (!at || (at != scope && !at->findUp(scope->getId()))) {
        logInfo(log, PROGRESS_OUTSIDE);
        return {};
    }
    return QString::fromStdWString(format(L"%f", PlayProgress::compute(*at, *scope, &doc)));
}

// Gives the named browser window as a PNG in base64, scaled to the wanted width, or an empty text
// on failure. The last argument is ignored.
QString OstrelAutomation::screenShot(const QString& windowName, int width, const QString&)
{
    Browser* browser = document().findBrowser(text(windowName));
    if (!browser) {
        logWarn(log, L"No browser window %s to capture", text(windowName));
        return {};
    }
    const std::optional<CaptureResult> capture = WindowCapture::captureWindowRegion(*browser, false);
    const int windowWidth = capture ? capture->right - capture->left : 0;
    // This test keeps a zero window width out of the division below and refuses a wanted width of
    // 0 or less.
    if (!capture || windowWidth <= 0 || width <= 0)
        return {};
    // In floating point: a width below the window's must not scale to nothing.
    const float scale = static_cast<float>(width) / static_cast<float>(windowWidth);
    // The same factor keeps the proportions: a window of 800 by 600 at width 400 has the factor
    // 0.5 and the height 300.
    const int height = static_cast<int>(static_cast<float>(capture->bottom - capture->top) * scale);
    // A very flat window could round down to no height: 1000 by 3 at width 100 gives 0.3, cut to 0
    // and raised to 1 here.
    const std::vector<std::uint8_t> png
        = capture->picture.scaled(width, std::max(height, 1)).encode(screen::ImageFormat::Png);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())).toBase64());
}

void OstrelAutomation::setPlayFilter(const QString& ids)
{
    logInfo(log, PLAY_FILTER_SETTING, text(ids));
    std::set<long> chosen = ScriptIdsPlayFilter::parseIds(text(ids), log);
    // Logged before the set is moved into the filter, after which its size would no longer be
    // reliable.
    logInfo(log, PLAY_FILTER_SET, chosen.size());
    document().setPlayFilter(std::make_shared<ScriptIdsPlayFilter>(std::move(chosen)));
}

void OstrelAutomation::setResultsHost(const QString& host)
{
    logInfo(log, RESULTS_HOST_SETTING, text(host));
    COstrelDoc& doc = document();
    auto* preferences = dynamic_cast<Preferences*>(doc.getPreferences());
    const bool self = host == QLatin1String(SELF_RESULTS_HOST);
    // Checked before anything is stored, so a refused name leaves both the preference and the
    // listener untouched.
    if (!self && !isHostName(text(host))) {
        logWarn(log, L"%s is no host name or address: the results host stays as it was", text(host));
        return;
    }
    // The special name for this program itself is stored as an empty text. Without a Preferences
    // object this step is skipped and the listener is still restarted.
    if (preferences)
        static_cast<void>(preferences->setString(prefs::RESULTS_LISTENER_HOST, self ? std::wstring() : text(host)));
    // Without a load test context there is no listener to restart; the stored preference is kept
    // all the same.
    LoadTestContext* context = LoadTestContext::find(&doc);
    if (!context)
        return;
    try {
        // A listener made for another host listens where the new one says.
        context->restartListener();
        if (self)
            static_cast<void>(context->startListener());
    } catch (const std::exception& error) {
        // A failure is logged and not passed on to the caller. The preference written above stays.
        logWarn(log, L"The results listener did not start: %s", error.what());
    }
}

void OstrelAutomation::AutoCompleteSaveForm(QObject* form)
{
    logInfo(log, AUTO_COMPLETE_CALLED, reinterpret_cast<std::uintptr_t>(form));
}

void OstrelAutomation::quit()
{
    COstrelDoc& doc = document();
    // Cleared before the window closes, so that unsaved changes count as given up, as in
    // openFile2().
    doc.setModifiedFlag(false);
    doc.requestQuit();
    // Not inside the call: its caller gets its answer before the window goes.
    QTimer::singleShot(0, &m_host.mainWindow(), [window = &m_host.mainWindow()] { window->close(); });
}

} // namespace ostrel
