#pragma once
// Gives a variable its values when it plays: a fixed comma-separated list, every match of a
// regular expression in the current page, or the content of a file (optionally parsed as CSV,
// one variable per column). The values become a value-list data source of the document attached
// to the variable, which takes the first of them. A cascading setter applies again after every
// later item in its enclosing step, test or suite, so a value taken from a page stays current.
//
// Each application registers one new source per variable and rebinds the variable to it; the
// source it replaces is dropped with its last reference, so a setter in a loop does not pile
// sources up. Runs on the thread that plays the document.

#include "core/engine/Playable.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class Browser;
class BrowserElements;
class Step;
namespace pagesearch {
class DecodedTexts;
}

class VariableSetter : public Playable {
    OSTREL_DECLARE_SERIAL(VariableSetter)
public:
    static constexpr std::int32_t TYPE_NONE = 0;
    static constexpr std::int32_t TYPE_FIXED = 1;
    static constexpr std::int32_t TYPE_REGEX = 2;
    static constexpr std::int32_t TYPE_FILE = 3;
    // Where a regex setter searches: the content as received, or the live body markup.
    static constexpr std::int32_t SOURCE_ORIGINAL = 0;
    static constexpr std::int32_t SOURCE_RUNTIME_BODY = 1;

    VariableSetter();
    explicit VariableSetter(ScriptDocument* document);
    // A setter whose expression matches text shaped like the selection: a character class of
    // the kinds of characters it holds, repeated its length. Throws GenericException when the
    // selection holds no text after trimming.
    VariableSetter(ScriptDocument* document, std::wstring_view selection);
    ~VariableSetter() override;

    // "[<classes>]{<length>}": A-Z, a-z and 0-9 for letters and digits, every other character
    // itself, escaped when the class would read it as syntax.
    [[nodiscard]] static std::wstring regexFromSelection(std::wstring_view selection);

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override;
    [[nodiscard]] std::wstring toXml() const override;
    // Applies again when a later item of this setter's scope played; disconnects otherwise.
    virtual void afterItemPlay(Playable* played);

    // Sets the variable now.
    void apply();
    // For a setter that parses a CSV file: defines the variables of the file's columns that the
    // document lacks (empty, without values), as its header line names them, so that they can be
    // chosen (a step's repetition over values) before the setter has played. Reads the header
    // line only; a file that cannot be read defines nothing.
    void defineCsvColumns();
    // Appends every match of the expression in the browser's page, as sourceType says. Throws
    // GenericException for an unknown sourceType or a browser without live markup.
    void findRegexMatches(Browser& browser, std::vector<std::wstring>& matches);

    [[nodiscard]] const std::wstring& getVariableName() const { return m_variableName; }
    void setVariableName(const std::wstring& name) { m_variableName = name; }
    [[nodiscard]] std::int32_t getType() const { return m_type; }
    void setType(std::int32_t type) { m_type = type; }
    [[nodiscard]] const std::wstring& getRegex() const { return m_regex; }
    void setRegex(const std::wstring& regex) { m_regex = regex; }
    [[nodiscard]] const std::wstring& getValueList() const { return m_valueList; }
    void setValueList(const std::wstring& values) { m_valueList = values; }
    [[nodiscard]] const std::wstring& getFileName() const { return m_fileName; }
    void setFileName(const std::wstring& name) { m_fileName = name; }
    [[nodiscard]] bool getParseCSV() const { return m_parseCSV; }
    void setParseCSV(bool parse) { m_parseCSV = parse; }
    [[nodiscard]] bool getNoOverWrite() const { return m_noOverWrite; }
    void setNoOverWrite(bool keep) { m_noOverWrite = keep; }
    [[nodiscard]] const std::wstring& getTargetFrame() const { return m_targetFrame; }
    void setTargetFrame(const std::wstring& frame) { m_targetFrame = frame; }
    [[nodiscard]] bool getParseVariableReferences() const { return m_parseVariableReferences; }
    void setParseVariableReferences(bool parse) { m_parseVariableReferences = parse; }
    [[nodiscard]] bool getIsCascading() const { return m_isCascading; }
    void setIsCascading(bool cascading) { m_isCascading = cascading; }
    [[nodiscard]] std::int32_t getSourceType() const { return m_sourceType; }
    void setSourceType(std::int32_t type) { m_sourceType = type; }
    // Search one snapshot of the received content, taken (and each of its documents decoded) at
    // the first search, for this object's life.
    void setCacheElements(bool cache) { m_cacheElements = cache; }
    // Searches this snapshot of the target browser's page (taken by the caller) as the cached one.
    void useSnapshot(std::shared_ptr<BrowserElements> elements);

    // The setter's properties, in stored order.
    [[nodiscard]] static const PropertyTable<VariableSetter>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    bool applyFixedValues();
    bool applyRegex();
    void applyFile();
    // False when the columns were left alone (see walkingStep).
    bool parseCsv(const std::wstring& text);
    // While an enclosing step repeats for each value of one of these variables, loading their
    // lists again would start its walk over and the step would never end: the setter leaves
    // them as they are (the first pass warns) and answers that step; null otherwise.
    const Step* walkingStep(const std::vector<std::wstring>& names);
    // The columns left as they are go on with the step's walk: loaded from this setter, so that
    // the step moves them all on, and each at the walked column's place (a script read from its
    // file does not know which columns came together).
    void joinWalk(const std::vector<std::wstring>& columns, const Step& step);
    // Registers a new value-list source holding the values and binds the variable to it.
    void bindValues(const std::wstring& name, const std::vector<std::wstring>& values);
    void searchReceived(Browser& browser, std::vector<std::wstring>& matches);

    std::int32_t m_sourceType = SOURCE_ORIGINAL;
    bool m_parseCSV = false;
    std::wstring m_fileName;
    bool m_noOverWrite = false;
    std::wstring m_valueList;
    std::wstring m_variableName;
    std::int32_t m_type = TYPE_NONE;
    std::wstring m_regex;
    std::wstring m_targetFrame;
    bool m_parseVariableReferences = false;
    bool m_isCascading = false;
    bool m_cacheElements = false;
    std::shared_ptr<BrowserElements> m_cachedElements;
    std::unique_ptr<pagesearch::DecodedTexts> m_cachedTexts; // the snapshot's, decoded as searched
    boost::signals2::scoped_connection m_cascadeConnection;
};

} // namespace ostrel
