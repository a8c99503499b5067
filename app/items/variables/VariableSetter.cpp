/*
 * Plays a setter through execute, which connects or drops the cascade signal and then calls apply;
 * afterItemPlay calls the same apply again for later items. apply makes sure the variable exists,
 * branches on m_type to the list, regex or file method, and takes the value of the variable's
 * source unless the branch set the value itself or left it alone. bindValues turns loaded values
 * into a registered source. List, regex and CSV loads first ask walkingStep whether an enclosing
 * step repeats over the same variables, and then keep the lists.
 */
#include "app/items/variables/VariableSetter.h"
#include "core/model/PropertyFields.h"

#include "app/items/checks/PageTextSearch.h"
#include "app/items/variables/VariableHost.h"
#include "base/Text.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/archive/CXArchive.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserElements.h"
#include "core/engine/ExecutionContext.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/MiscFolders.h"
#include "core/model/RegexUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/VariableValueSet.h"
#include "core/model/Variable.h"
#include "core/engine/PlayDocument.h"

#include <boost/tokenizer.hpp>

#include <cwctype>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

namespace ostrel {

// The schema number equals the highest gate in propertyTable, that of sourceType. A property added
// to the stored form needs a higher number here and the same number in its since().
OSTREL_IMPLEMENT_SERIAL(VariableSetter, "VariableSetter", 6 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& VariableSetter::log = logCategory("VariableSetter");

namespace {
constexpr std::wstring_view NOT_FOUND_CREATING = L"variable %s not found: creating this variable";
constexpr std::wstring_view NO_TARGET_WINDOW = L"Target window %s not found for variable setter %d";
constexpr std::wstring_view REGEX_FAILED = L"Failed to execute regex variable setter: %s";
constexpr std::wstring_view NO_FRAME = L"Target frame %s not found.  Variable will be set to empty";
constexpr std::wstring_view BAD_SOURCE_TYPE = L"Invalid value for source type %d";
constexpr std::wstring_view NO_RUNTIME_DOCUMENT = L"Unable to extract runtime body content:  runtime document source "
                                                  L"not available - not HTML document, or incorrect browser engine?";
constexpr std::wstring_view TOO_LARGE = L"Unable to load file %s.  File size maximum loadable size %d.";
constexpr std::wstring_view CANNOT_LOAD = L"Unable to load contents of file %s : %s";
constexpr std::wstring_view READING_FILE = L"Reading variable values from %s";
constexpr std::wstring_view NO_HEADERS
    = L"Contents of CSV file %s had no line headers:  could not be parsed into variables";
constexpr std::wstring_view TOO_MANY_FIELDS = L"Too many fields in CSV file %s at row %d";
constexpr std::wstring_view PARSING_LINE = L"Parsing line: %s";
constexpr std::wstring_view PARSED_FIELD = L"Parsed field: %s";
constexpr std::wstring_view OUT_OF_SCOPE
    = L"Ignoring afterItemPlay because cascade VariableSetter out of scope or no longer cascading";
constexpr std::wstring_view NO_SELECTION = L"No selected text was found in the active browser window.";
constexpr std::wstring_view WALKED_LIST
    = L"Values of $%s left as they are: step %d repeats for each of them, and loading them again would start it "
      L"over.  Place variable setter %d before the step.";
// 2147483647 bytes, which also fits the long shown in the warning where long has 32 bits.
constexpr std::int64_t MAX_FILE_SIZE = std::numeric_limits<std::int32_t>::max();
// How much of a CSV file setting a setter up reads for its header line.
constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;
constexpr long SETTER_REFRESH_ALL = 0;

// Drops empty pieces and does not trim: "a,,b, c" gives "a", "b" and " c", and an empty list gives
// no values.
std::vector<std::wstring> splitValueList(const std::wstring& list)
{
    std::vector<std::wstring> values;
    std::size_t start = 0;
    // After the last piece start is size() + 1, which ends the loop. A trailing comma leaves start
    // at size(), and the extra round finds an empty piece and adds nothing.
    while (start <= list.size()) {
        std::size_t end = list.find(L',', start);
        if (end == std::wstring::npos)
            end = list.size();
        if (end > start)
            values.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return values;
}

// Lines end at CR or LF; empty lines do not count.
std::vector<std::wstring> splitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        // Between CR and LF the next piece is empty, so the pair ends one line: "a\r\nb" gives "a"
        // and "b".
        start = end + 1;
    }
    return lines;
}

// Comma separates, a double quote quotes and a backslash escapes: a,"b,c",d gives the three fields
// a and b,c and d. Unlike splitValueList this keeps empty fields, because a field's position
// selects its column. The Boost error becomes a GenericException, the type the callers catch.
std::vector<std::wstring> splitFields(const std::wstring& line)
{
    using Separator = boost::escaped_list_separator<wchar_t>;
    boost::tokenizer<Separator, std::wstring::const_iterator, std::wstring> fields(line, Separator(L'\\', L',', L'"'));
    try {
        return { fields.begin(), fields.end() };
    } catch (const boost::escaped_list_error& error) {
        throw GenericException(L"Bad escape in CSV line %s: %s", line, fromUtf8(error.what()));
    }
}

// The setter's file as playing reads it: relative to the script's folder, references expanded.
std::wstring setterFilePath(ScriptDocument& document, const VariableHost& host, const std::wstring& fileName)
{
    return MiscUtils::translatePath(host.getPathName(), document.expandVariables(fileName), false);
}

// The bytes of the file up to the end of its first line that is not empty (all of them when
// none ends within the bound); empty when it cannot be read.
std::string firstLineBytes(const std::wstring& path)
{
    std::ifstream in(toUtf8(path), std::ios::binary);
    std::string bytes;
    char chunk[4096];
    // The bound is checked before each read of 4096 bytes, so at most 16 reads (65536 bytes) are
    // kept. A short read at the end of the file puts the stream in a failed state, which ends the
    // loop after its bytes were appended.
    while (in && bytes.size() < MAX_HEADER_BYTES) {
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Searched again from the start after each chunk, because the first line may span several
        // chunks or follow a run of blank lines.
        const std::size_t content = bytes.find_first_not_of("\r\n");
        if (content != std::string::npos && bytes.find_first_of("\r\n", content) != std::string::npos)
            break;
    }
    return bytes;
}

} // namespace

VariableSetter::VariableSetter() { propertyTable().declare(); }

VariableSetter::VariableSetter(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

// Sets the expression and nothing else: the type keeps its default TYPE_NONE, so the setter
// searches no page until setType makes it a regex setter.
VariableSetter::VariableSetter(ScriptDocument* document, std::wstring_view selection)
    : VariableSetter(document)
{
    m_regex = regexFromSelection(selection);
}

VariableSetter::~VariableSetter() = default;

const PropertyTable<VariableSetter>& VariableSetter::propertyTable()
{
    using P = ItemProperty<VariableSetter>;
    // The table's order is the order of the stored form, so moving an entry would make existing
    // documents load values into the wrong fields.
    static const P properties[] = {
        P(L"variableName", &VariableSetter::m_variableName, L"").xml(L"variableName", XmlWrite::Always, 4),
        P(L"valueList", &VariableSetter::m_valueList, L""),
        P(L"type", &VariableSetter::m_type, TYPE_NONE).xml(L"type", XmlWrite::Always, 1),
        P(L"regex", &VariableSetter::m_regex, L"").xml(L"regex", XmlWrite::Always, 2),
        P(L"targetFrame", &VariableSetter::m_targetFrame, L""),
        P(L"parseVariableReferences", &VariableSetter::m_parseVariableReferences, false).since(FormatGate::Schema, 2),
        P(L"isCascading", &VariableSetter::m_isCascading, false).since(FormatGate::Schema, 3),
        P(L"noOverWrite", &VariableSetter::m_noOverWrite, false).since(FormatGate::Schema, 3),
        P(L"fileName", &VariableSetter::m_fileName, L"").since(FormatGate::Schema, 4),
        P(L"parseCSV", &VariableSetter::m_parseCSV, false).since(FormatGate::Schema, 5),
        P(L"sourceType", &VariableSetter::m_sourceType, SOURCE_ORIGINAL)
            .since(FormatGate::Schema, 6)
            .xml(L"sourceType", XmlWrite::Always, 3),
    };
    static const PropertyTable<VariableSetter> table(L"VariableSetter", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(VariableSetter)

std::wstring VariableSetter::regexFromSelection(std::wstring_view selection)
{
    const std::wstring text = trimmed(selection);
    if (text.empty())
        throw GenericException(std::wstring(NO_SELECTION));
    // The set holds each piece once, in sorted order, while the length counts the characters of
    // the trimmed text. The selection Ab-12 gives [0-9A-Z\-a-z]{5}.
    std::set<std::wstring> classes;
    for (wchar_t c : text) {
        if (c >= L'A' && c <= L'Z')
            classes.insert(L"A-Z");
        else if (c >= L'a' && c <= L'z')
            classes.insert(L"a-z");
        else if (c >= L'0' && c <= L'9')
            classes.insert(L"0-9");
        // Inside a class "^" first negates it, "]" ends it, "\" escapes, "-" makes a range and
        // "[" may open a named class: each stands for itself only when escaped.
        else if (c == L'^' || c == L']' || c == L'\\' || c == L'-' || c == L'[')
            classes.insert(std::wstring { L'\\', c });
        else
            classes.insert(std::wstring(1, c));
    }
    std::wstring all;
    for (const auto& piece : classes)
        all += piece;
    return format(L"[%s]{%d}", all, static_cast<int>(text.size()));
}

bool VariableSetter::execute()
{
    ScriptDocument* document = getDocument();
    // A setter played again in a loop finds its connection live and adds no second slot, which
    // would apply it twice for each later item. The flag may also have been cleared since the last
    // run, so the other branch drops a connection left from then.
    if (m_isCascading && document && !m_cascadeConnection.connected())
        m_cascadeConnection = getPlayDocument()->itemPlayedSignal.connect(
            1, [this](Playable* played) { afterItemPlay(played); }, boost::signals2::at_back);
    else if (!m_isCascading)
        m_cascadeConnection.disconnect();
    apply();
    return true;
}

void VariableSetter::afterItemPlay(Playable* played)
{
    ScriptEngine* engine = getScriptEngine();
    // A signal without an item falls back to the engine's current one. If that is null as well,
    // the cascade ends at the bottom of this method.
    if (!played && engine)
        played = engine->getCurrentPlayingItem();
    // execute has already applied the setter for its own turn. Returning here skips a second apply
    // and keeps the connection.
    if (played == this)
        return;
    if (played && m_isCascading && isInScope(played)) {
        apply();
        // The repeated application is recorded with the item that triggered it, under this
        // setter's id.
        if (ExecutionContext* record = played->createCascadeRecord(getId()))
            record->setStatus(ExecutionContext::UP);
        return;
    }
    // The first item out of scope ends the cascade until execute connects it again. Signals2
    // allows a slot to disconnect itself while the signal is being emitted.
    m_cascadeConnection.disconnect();
    logDebug(log, OUT_OF_SCOPE);
}

void VariableSetter::apply()
{
    ScriptDocument* document = getDocument();
    VariableHost* host = VariableHost::hostOf(document);
    if (!document || !host)
        return;
    // Has to come before the branches: bindValues attaches its source only to a variable the
    // document already has.
    if (!document->getVariable(m_variableName)) {
        logInfo(log, NOT_FOUND_CREATING, m_variableName);
        host->defineVariable(m_variableName, L"");
    }
    // Tells whether the source's value is copied to the variable at the end. A file load sets
    // values itself, and a list that a step is walking must keep its current value, so both turn
    // it off. TYPE_NONE loads nothing but still takes the value of a source attached earlier.
    bool takeFirst = true;
    switch (m_type) {
    case TYPE_FIXED:
        takeFirst = applyFixedValues();
        break;
    case TYPE_REGEX:
        takeFirst = applyRegex();
        break;
    case TYPE_FILE:
        applyFile();
        takeFirst = false;
        break;
    default:
        break;
    }
    if (takeFirst && document->hasDataSource(m_variableName)) {
        // References inside a value are expanded when it is taken; the source was filled with the
        // text as it stood.
        const std::wstring value = document->expandVariables(document->getDataSourceValue(m_variableName));
        if (const auto variable = document->getVariable(m_variableName))
            variable->setValue(value);
    }
    document->updateViews(SETTER_REFRESH_ALL, nullptr);
}

// Makes a fresh source on each call instead of refilling the old one, so the variable starts at
// the beginning of the new values. An empty list still replaces the previous source. The document
// and its host must exist, which apply checks before its branches run.
void VariableSetter::bindValues(const std::wstring& name, const std::vector<std::wstring>& values)
{
    ScriptDocument* document = getDocument();
    VariableHost* host = VariableHost::hostOf(document);
    auto source = std::make_unique<ValueListDataSource>(document);
    for (const auto& value : values)
        source->addValue(value);
    // Read before the move below, after which source is null.
    const long id = source->getId();
    // Registered before the variable binds to it, so the binding counts as its reference and
    // the source it replaces goes with its last one.
    host->addDataSource(std::move(source));
    if (const auto variable = document->getVariable(name))
        variable->setDataSourceId(static_cast<std::int32_t>(id));
}

// Climbs outwards from the direct parent, passing over parents that are not steps, and answers the
// nearest step that walks one of the names. A CSV setter passes its whole header line, because a
// walk over any one column forbids reloading the file.
const Step* VariableSetter::walkingStep(const std::vector<std::wstring>& names)
{
    const ScriptEngine* engine = getScriptEngine();
    // Played by itself (its Play command), the setter starts no walk over.
    if (!engine || !engine->isPlaying())
        return nullptr;
    for (ScriptItem* parent = getParent(); parent; parent = parent->getParent()) {
        const Step* step = stepOf(parent);
        if (!step)
            continue;
        for (const std::wstring& name : names) {
            if (!step->isWalkingValuesOf(name))
                continue;
            // Repetition count 0 is the first pass, so a setter played once in each of 50 passes
            // warns once, not 50 times.
            if (step->getCurrentRepetitionCount() == 0)
                warning(WALKED_LIST, name, step->getId(), getId());
            return step;
        }
    }
    return nullptr;
}

void VariableSetter::joinWalk(const std::vector<std::wstring>& columns, const Step& step)
{
    ScriptDocument* document = getDocument();
    const std::wstring& walked = step.getRepeatVariable();
    VariableDataSource* walkedSource = document->getDataSourceForVariable(walked);
    const VariableValueSet* walkedValues = walkedSource ? walkedSource->getValueSet(walked) : nullptr;
    // Unless the step moves its columns together, they are just marked with this setter's id below
    // and keep their places.
    const bool movesAll = step.getIncrementAutomatically() && step.getIncrementAll();
    for (const std::wstring& column : columns) {
        const auto variable = document->getVariable(column);
        if (!variable)
            continue;
        variable->setLoadedFromId(getId());
        VariableDataSource* source = document->getDataSourceForVariable(column);
        VariableValueSet* values = source ? source->getValueSet(column) : nullptr;
        // Skips a column that shares the walked source, which moves with it, and one already at
        // the same sequence number, which needs no change.
        if (!movesAll || !walkedValues || !values || source == walkedSource
            || values->getSequenceNum() == walkedValues->getSequenceNum())
            continue;
        // The place is reached by replaying from the start. With the walked column at 3 and this
        // one at 1, the source is reset and incremented three times, and what the third increment
        // returns becomes the variable's value.
        source->reset(column);
        std::wstring value;
        for (int taken = 0; taken < walkedValues->getSequenceNum(); ++taken)
            value = source->increment(column);
        variable->setValue(value);
    }
}

// Returning false makes apply leave the value alone along with the list, since the walking step
// has already chosen the value for this pass.
bool VariableSetter::applyFixedValues()
{
    if (walkingStep({ m_variableName }))
        return false;
    bindValues(m_variableName, splitValueList(m_valueList));
    return true;
}

bool VariableSetter::applyRegex()
{
    if (walkingStep({ m_variableName }))
        return false;
    std::vector<std::wstring> matches;
    try {
        if (Browser* browser = getTargetBrowser())
            findRegexMatches(*browser, matches);
        else
            warning(NO_TARGET_WINDOW, getTargetWindow(), getId());
        // No match, no target window and no such frame all arrive here as an empty result. With
        // m_noOverWrite they keep the old list and value; without it the variable is bound to an
        // empty list.
        if (m_noOverWrite && matches.empty())
            return false;
        bindValues(m_variableName, matches);
    } catch (const GenericException& error) {
        // The error stops here, so execute still returns true; it is logged and passed to the
        // summary. bindValues was not reached if the search threw, and the old source then stays
        // attached.
        logError(log, REGEX_FAILED, error.getMessage());
        getSummary().played(0, false);
    }
    return true;
}

void VariableSetter::findRegexMatches(Browser& browser, std::vector<std::wstring>& matches)
{
    if (m_sourceType == SOURCE_ORIGINAL) {
        searchReceived(browser, matches);
        return;
    }
    if (m_sourceType != SOURCE_RUNTIME_BODY)
        throw GenericException(BAD_SOURCE_TYPE, m_sourceType);
    // Checked after the search, because a browser without live markup would otherwise look like a
    // page that merely has no match.
    bool supported = true;
    // The frame name is compared as stored (untrimmed), and every frame of that name is searched;
    // an empty name searches the top document and every frame.
    const std::wstring wanted = m_targetFrame;
    static_cast<void>(pagesearch::searchLiveBodies(
        browser, true, supported, [&](const std::wstring& body, int, const std::wstring& frameName) {
            if (!wanted.empty() && frameName != wanted)
                return false;
            // Caught separately for each body, so an error in one frame does not lose the matches
            // found in others.
            try {
                static_cast<void>(MiscUtils::matchRegex(body, m_regex, matches));
            } catch (const GenericException& error) {
                logError(
                    log, L"Unable to execute regular expression \"%s\" due to error:  %s", m_regex, error.getMessage());
            }
            return false; // every frame is searched
        }));
    if (!supported)
        throw GenericException(std::wstring(NO_RUNTIME_DOCUMENT));
}

// The decoded texts belong to one snapshot and are therefore replaced together with it. Passing
// null leaves the cache empty, and the next searchReceived takes a snapshot from the browser
// itself.
void VariableSetter::useSnapshot(std::shared_ptr<BrowserElements> elements)
{
    m_cacheElements = true;
    m_cachedElements = std::move(elements);
    m_cachedTexts = std::make_unique<pagesearch::DecodedTexts>();
}

void VariableSetter::searchReceived(Browser& browser, std::vector<std::wstring>& matches)
{
    std::shared_ptr<BrowserElements> elements;
    pagesearch::DecodedTexts* texts = nullptr;
    if (m_cacheElements) {
        if (!m_cachedElements) {
            m_cachedElements = browser.getBrowserElements();
            m_cachedTexts = std::make_unique<pagesearch::DecodedTexts>();
        }
        // The local shared pointer keeps the snapshot alive for the search, cached or not. texts
        // stays null without caching, as there is then no later search to keep decoded texts for.
        elements = m_cachedElements;
        texts = m_cachedTexts.get();
    } else {
        elements = browser.getBrowserElements();
    }
    if (!elements)
        return;
    elements->setEnableFiltering(false);
    ScriptDocument* document = getDocument();
    const std::wstring expression
        = m_parseVariableReferences && document ? document->expandVariables(m_regex) : m_regex;
    // The trimmed name is stored back in the member, so later runs and a later save see it
    // trimmed. A name made of blanks becomes empty and selects the recursive search.
    m_targetFrame = trimmed(m_targetFrame);
    if (m_targetFrame.empty()) {
        pagesearch::matchRegexRecursive(*elements, expression, matches, texts);
    } else if (const BrowserElements* frame = elements->findChildFrame(m_targetFrame)) {
        pagesearch::matchRegex(*frame, expression, matches, texts);
    } else {
        warning(NO_FRAME, m_targetFrame);
    }
}

// Relies on apply having checked the document and the host, and uses both without a test.
void VariableSetter::applyFile()
{
    ScriptDocument* document = getDocument();
    VariableHost* host = VariableHost::hostOf(document);
    // A name that comes from a variable may be anything a page or a data file put there: it is
    // read relative to the script's folder, and which file was read is logged.
    const std::wstring path = setterFilePath(*document, *host, m_fileName);
    logInfo(log, READING_FILE, path);
    std::ifstream in(toUtf8(path), std::ios::binary);
    if (!in) {
        warning(CANNOT_LOAD, m_fileName, std::wstring(L"the file cannot be opened"));
        return;
    }
    // The size is found by seeking to the end, so an oversized file is refused before its content
    // is loaded. The position has to return to 0 before the read below.
    in.seekg(0, std::ios::end);
    const std::int64_t size = static_cast<std::int64_t>(in.tellg());
    if (size > MAX_FILE_SIZE) {
        warning(TOO_LARGE, m_fileName, static_cast<long>(MAX_FILE_SIZE));
        return;
    }
    in.seekg(0);
    const std::string bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    if (in.bad()) {
        warning(CANNOT_LOAD, m_fileName, std::wstring(L"the file cannot be read"));
        return;
    }
    const std::wstring text = pagesearch::decodeText(bytes);
    // False means a step is walking the columns, and then the setter's own variable keeps its
    // value too. Otherwise that variable receives the whole decoded text, header line included,
    // just as for a plain file.
    if (m_parseCSV && !parseCsv(text))
        return;
    if (const auto variable = document->getVariable(m_variableName))
        variable->setValue(text);
}

void VariableSetter::defineCsvColumns()
{
    ScriptDocument* document = getDocument();
    VariableHost* host = VariableHost::hostOf(document);
    if (!document || !host || m_type != TYPE_FILE || !m_parseCSV)
        return;
    // The bytes may run past the header into the next lines, so only the front line is parsed. The
    // path is built by the same function as in applyFile, so both look at the same file.
    const std::vector<std::wstring> lines
        = splitLines(pagesearch::decodeText(firstLineBytes(setterFilePath(*document, *host, m_fileName))));
    if (lines.empty())
        return;
    std::vector<std::wstring> headers;
    try {
        headers = splitFields(lines.front());
    } catch (const GenericException& error) {
        logWarn(log, L"%s", error.getMessage()); // playing the setter reports it
        return;
    }
    bool defined = false;
    for (const std::wstring& header : headers) {
        // A name that occurs twice in the header is defined once, since the second lookup finds
        // the variable just made. Variables that already exist keep their values.
        if (header.empty() || document->getVariable(header))
            continue;
        host->defineVariable(header, L"");
        defined = true;
    }
    if (defined)
        document->updateViews(SETTER_REFRESH_ALL, nullptr);
}

bool VariableSetter::parseCsv(const std::wstring& text)
{
    ScriptDocument* document = getDocument();
    VariableHost* host = VariableHost::hostOf(document);
    const std::vector<std::wstring> lines = splitLines(text);
    // Still answers true, so applyFile goes on to assign the text even though no column was found.
    if (lines.empty()) {
        warning(NO_HEADERS, m_fileName);
        return true;
    }
    const std::vector<std::wstring> headers = splitFields(lines.front());
    // Asked before anything is defined or bound, so that a walk in progress finds its lists
    // intact.
    if (const Step* step = walkingStep(headers)) {
        joinWalk(headers, *step);
        return false;
    }
    // headers, columns and variables share one index: entry j of each belongs to the same column.
    std::vector<std::vector<std::wstring>> columns(headers.size());
    std::vector<std::shared_ptr<Variable>> variables;
    for (const auto& header : headers)
        variables.push_back(
            document->getVariable(header) ? document->getVariable(header) : host->defineVariable(header, L""));
    // Columns are bound as they are filled, so a bad line keeps what the lines before it gave.
    const auto bindAll = [&] {
        for (std::size_t j = 0; j < headers.size(); ++j) {
            bindValues(headers[j], columns[j]);
            variables[j]->setLoadedFromId(getId());
        }
    };
    // row counts data lines from 0, and lines[row + 1] steps over the header. Three lines give
    // rows 0 and 1; a header alone gives no row, and the columns are then bound to empty lists.
    for (std::size_t row = 0; row + 1 < lines.size(); ++row) {
        const std::wstring& line = lines[row + 1];
        logDebug(log, PARSING_LINE, line);
        std::vector<std::wstring> fields;
        try {
            fields = splitFields(line);
        } catch (const GenericException&) {
            bindAll();
            throw;
        }
        for (std::size_t j = 0; j < fields.size(); ++j) {
            logDebug(log, PARSED_FIELD, fields[j]);
            // With two headers, the line x,y,z has already stored x and y when z arrives here;
            // binding before the throw keeps both. The row in the message is the zero-based data
            // row, so the line after the header is row 0.
            if (j >= headers.size()) {
                bindAll();
                throw GenericException(TOO_MANY_FIELDS, m_fileName, static_cast<long>(row));
            }
            // apply takes no value from the source after a file load, so the first data row gives
            // the variables their current values here.
            if (row == 0)
                variables[j]->setValue(fields[j]);
            columns[j].push_back(fields[j]);
        }
    }
    bindAll();
    return true;
}

std::wstring VariableSetter::toXml() const { return Playable::toXml() + propertyTable().toXml(*this); }

void VariableSetter::serializePayload(CXArchive& archive, unsigned version)
{
    // Taken before the playable payload: the execution records it reads leave their own schema.
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    Playable::serializePayload(archive, version);
    // Must follow the base class's data both when reading and when writing. It uses the format
    // taken at the top, by which the gates in the table decide which properties the archive holds.
    propertyTable().archive(*this, archive, format);
}

} // namespace ostrel
