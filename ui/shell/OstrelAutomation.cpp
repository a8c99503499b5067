/*
 * Lets outside callers drive the program: open and play scripts, read and change variables, fetch
 * results and control the window. Calls come in directly through the methods or, from web pages,
 * through servePage(), which sorts them out and calls the same methods. The object keeps no copy
 * of the script's state; it works on the frame and the document the frame holds, so the frame must
 * outlive it. Opening a script and clearing responses are refused while a script plays, because
 * calls can arrive in the middle of a run.
 */
#include "ui/shell/OstrelAutomation.h"

#include "ui/shell/CommandTable.h"
#include "ui/shell/ItemAutomation.h"
#include "ui/browser/ViewAutomation.h"
#include "core/browser/PageAutomation.h"
#include "ui/shell/MainFrame.h"
#include "app/shell/DocumentCommands.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/OperationResult.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptIterator.h"
#include "core/model/Summary.h"
#include "core/model/Variable.h"
#include "core/model/Version.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <QCoreApplication>
#include <QTimer>

#include <log4cpp/Category.hh>

#include <unistd.h>

namespace ostrel {

log4cpp::Category& OstrelAutomation::log = logCategory("OstrelAutomation");

namespace {

// A category of its own for what callers write through info() and for seek() misses, apart from
// the log of this class.
log4cpp::Category& messageLog = logCategory("Message");

constexpr std::wstring_view SET_SCRIPT_WARNING
    = L"Attempt to set ostrel script made.  This feature is NOT IMPLEMENTED.";
constexpr std::wstring_view SET_VERSION_WARNING = L"Attempt to set version: ignored";
constexpr std::wstring_view SEEK_NOT_FOUND = L"Unable to seek to item %d:  item not found.";
constexpr std::wstring_view CURRENT_INVALID = L"Attempt to set play position to invalid script id: %d";
constexpr std::wstring_view CURRENT_NOT_PLAYABLE = L"Attempt to set play position to non-playable item %d (type = %s)";

std::wstring text(const QString& value) { return value.toStdWString(); }

} // namespace

OstrelAutomation::OstrelAutomation(CMainFrame& frame, QObject* parent)
    : QObject(parent)
    , m_frame(frame)
{
    // Pages of the origins the user allowed reach the same calls through their "ostrel" property.
    ViewAutomation::setProgramCalls([this](const AutomationCall& call) { return servePage(call); });
}

// The registered callback holds `this`, so it has to be withdrawn before the object goes.
OstrelAutomation::~OstrelAutomation() { ViewAutomation::setProgramCalls({}); }

// Turns a page's call into a method call and its result into text: booleans become "true" or
// "false", numbers decimal digits, and calls without a result an empty string, as do methods not
// listed here. A missing text argument makes at(0) throw std::out_of_range.
std::wstring OstrelAutomation::servePage(const AutomationCall& call)
{
    switch (call.method) {
    case AutomationCall::Method::OpenFile:
        return openFile2(QString::fromStdWString(call.texts.at(0))) ? L"true" : L"false";
    case AutomationCall::Method::Play:
        play();
        return {};
    case AutomationCall::Method::PlayAll:
        playAll();
        return {};
    case AutomationCall::Method::IsPlaying:
        return isPlaying() ? L"true" : L"false";
    case AutomationCall::Method::Summary:
        // For this call the status field carries the item's id: status 12 with an attribute name
        // as the first text asks for summary(12, name).
        return std::to_wstring(summary(static_cast<int>(call.status), QString::fromStdWString(call.texts.at(0))));
    case AutomationCall::Method::Eval:
        return eval(QString::fromStdWString(call.texts.at(0))).toStdWString();
    default:
        return {};
    }
}

// Asked of the frame on each call and not stored here.
COstrelDoc& OstrelAutomation::document() const { return m_frame.document(); }

bool OstrelAutomation::isVisible() const { return m_frame.isVisible(); }

void OstrelAutomation::setVisible(bool visible) { m_frame.setVisible(visible); }

QString OstrelAutomation::version() const { return QString::number(FORMAT_VERSION_CODE); }

void OstrelAutomation::setVersion(const QString&) { logWarn(log, SET_VERSION_WARNING); }

QObject* OstrelAutomation::script() const { return ItemAutomation::of(document(), &document().getRoot()); }

void OstrelAutomation::setScript(QObject*) { logWarn(log, SET_SCRIPT_WARNING); }

// Returns 0 when there is no current item.
int OstrelAutomation::current() const
{
    const Playable* item = document().getEngine().getCurrentPlayingItem();
    return item ? static_cast<int>(item->getId()) : 0;
}

// Moves the play position to a playable item. An unknown id and an item that cannot be played are
// each logged and leave the position alone; the views get their hint in all three cases.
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

// False means either that a script was playing or that the frame could not open the file. The test
// for playing comes before the modified flag is cleared, so a refused call does not lose the mark
// on unsaved changes.
bool OstrelAutomation::openFile2(const QString& path)
{
    // Calls arrive while the window waits for a page inside play: the script that plays stays.
    if (document().isPlaying()) {
        logWarn(log, L"%s was not opened: a script plays", text(path));
        return false;
    }
    // A program that opens a script means the open one to go: no question about its changes.
    document().setModifiedFlag(false);
    return m_frame.openDocument(text(path));
}

// Runs the command by its id through the frame, as playAll() does, instead of starting the engine
// directly.
void OstrelAutomation::play() { m_frame.runCommand(commands::PLAY); }

void OstrelAutomation::playAll() { m_frame.runCommand(commands::PLAY_ALL); }

bool OstrelAutomation::isPlaying() { return document().isPlaying(); }

// An unknown name gives a null string, not an error.
QString OstrelAutomation::getVariable(const QString& name)
{
    const std::shared_ptr<Variable> variable = document().getVariable(text(name));
    return variable ? QString::fromStdWString(variable->getValue()) : QString();
}

void OstrelAutomation::setVariable(const QString& name, const QString& value)
{
    document().setVariableValue(text(name), text(value));
}

void OstrelAutomation::deleteVariable(const QString& name) { document().removeVariable(text(name)); }

QString OstrelAutomation::getVariableNames() { return QString::fromStdWString(document().getVariableNames()); }

bool OstrelAutomation::addValue(const QString& name, const QString& value)
{
    return document().addValueToVariable(text(name), text(value));
}

bool OstrelAutomation::setVariableProperty(const QString& name, const QString& property, const QString& value)
{
    return document().setVariableProperty(text(name), text(property), text(value));
}

QString OstrelAutomation::getVariableProperty(const QString& name, const QString& property)
{
    return QString::fromStdWString(document().getVariableProperty(text(name), text(property)));
}

void OstrelAutomation::info(const QString& message)
{
    // Passed as std::string, which log4cpp writes as it stands; its overload for C strings would
    // read a percent sign in the message as a format.
    messageLog.alert(message.isNull() ? std::string("null") : message.toStdString());
}

void OstrelAutomation::clearResponses()
{
    if (document().isPlaying()) {
        logWarn(log, L"The responses were not cleared: a script plays");
        return;
    }
    document().removeResponses(&document().getRoot());
}

QString OstrelAutomation::eval(const QString& value)
{
    return QString::fromStdWString(document().expandVariables(text(value)));
}

// Gives 0 for an unknown id and for an item without a summary, which a caller cannot tell from a
// real value of 0. The cast of a null pointer is null again, so one test covers both cases.
int OstrelAutomation::summary(int id, const QString& attribute)
{
    const auto* item = dynamic_cast<const Summarizable*>(document().getRoot().find(id));
    return item ? static_cast<int>(item->getAttribute(text(attribute))) : 0;
}

void OstrelAutomation::result(const QString& operation, int status, const QString& output)
{
    document().setScriptResult(std::make_shared<OperationResult>(text(operation), status, text(output)));
}

// Moves the play position to an item and returns the id of the engine's current playing item,
// which need not be the id asked for. The answer is -1 for an unknown id or when no item to play
// is found.
int OstrelAutomation::seek(int id)
{
    COstrelDoc& doc = document();
    ScriptItem* item = doc.getRoot().find(id);
    if (!item) {
        logInfo(messageLog, SEEK_NOT_FOUND, id);
        return -1;
    }
    ScriptEngine& engine = doc.getEngine();
    // A reference, so the seeks below move the engine's position itself and not a copy.
    ScriptIterator& position = engine.getPlayPosition();
    position.seek(item);
    // If the first seek leaves the iterator finished, it is reset and the item is sought a second
    // time.
    if (position.getFinished()) {
        position.reset();
        position.seek(item);
    }
    // The engine is asked for a next item only when it has no current one; a current item is kept
    // and answers the call.
    if (!engine.getCurrentPlayingItem() && !engine.nextPlayItem(false, position))
        return -1;
    const Playable* playing = engine.getCurrentPlayingItem();
    // The id is taken before the position is reversed below, so the reversal cannot affect the
    // answer.
    const int answer = playing ? static_cast<int>(playing->getId()) : -1;
    position.reverse();
    return answer;
}

void OstrelAutomation::setSilent(bool silent) { document().getEngine().setSilent(silent); }

// Knows a single option, the window state; other options and unknown values are ignored without a
// message. The comparison is case-sensitive, so "Maximize" has no effect.
void OstrelAutomation::setUIOption(const QString& option, const QString& value)
{
    if (option != QLatin1String(WINDOW_STATE_OPTION))
        return;
    if (value == QLatin1String("maximize"))
        m_frame.showMaximized();
    else if (value == QLatin1String("minimize"))
        m_frame.showMinimized();
    else if (value == QLatin1String("normal"))
        m_frame.showNormal();
    else if (value == QLatin1String("hide"))
        m_frame.hide();
}

int OstrelAutomation::getThreadCount(int, int) { return document().getThreadCount(); }

int OstrelAutomation::getProcessId() { return static_cast<int>(::getpid()); }

void OstrelAutomation::quit()
{
    COstrelDoc& doc = document();
    // Cleared before the window closes, as in openFile2(), so that unsaved changes raise no
    // question. The close itself waits for the event loop, and with the frame as the timer's
    // context it is dropped if the frame is destroyed first.
    doc.setModifiedFlag(false);
    doc.requestQuit();
    // Not inside the call: its caller gets its answer before the window goes.
    QTimer::singleShot(0, &m_frame, [frame = &m_frame] { frame->close(); });
}

} // namespace ostrel
