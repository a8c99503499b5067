#pragma once
// What the document writers read from a script document and its items. The writers depend on
// these two small interfaces instead of the whole document, so they can be built and tested on
// their own; the script document and its items implement them.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class ScriptDocument;
class SerializationFilter;

// The run-time class name of recorded responses, which reports and exports treat specially.
// FIXME: take Response::s_runtimeClass.name once the response item exists.
inline constexpr std::string_view RESPONSE_CLASS_NAME = "Response";

struct ExportVariable {
    std::wstring name;
    std::wstring value;
    bool obfuscateValues = false; // the value is a secret: exports leave it out
};

// An item's summary as the exports see it.
struct ExportSummary {
    std::wstring xml; // the "<summary>...</summary>" element
    long failures = 0;
    long warnings = 0;
    long assertions = 0;
};

class ExportItem {
public:
    virtual ~ExportItem();
    // The run-time class name stored in files ("Step", "Request", "Response" ...).
    [[nodiscard]] virtual std::string getClassName() const = 0;
    // The item's XML body: elements, each ending with a line feed; escaped by the item.
    [[nodiscard]] virtual std::wstring toXml() const = 0;
    // The same with secret values masked, for people to read.
    [[nodiscard]] virtual std::wstring toMaskedXml() const { return toXml(); }
    // Set for summarizable items only.
    [[nodiscard]] virtual std::optional<ExportSummary> getSummary() const = 0;
    [[nodiscard]] virtual std::size_t getChildCount() const = 0;
    [[nodiscard]] virtual const ExportItem& getChild(std::size_t index) const = 0;
};

class ExportSource {
public:
    virtual ~ExportSource();
    // The document's variables in name order.
    [[nodiscard]] virtual std::vector<ExportVariable> getVariables() const = 0;
    // The root item.
    [[nodiscard]] virtual const ExportItem& getScript() const = 0;
    // An integer preference of the document's preference source.
    [[nodiscard]] virtual int getPreferenceInt(std::wstring_view name, int defaultValue) const = 0;
    // Where the stylesheet folder "xsl" lies.
    [[nodiscard]] virtual std::filesystem::path getInstallDirectory() const = 0;
    // Appends the document's XML archive form, inherited and external children in full, leaving
    // out what `filter` excludes (none when null), secret values masked (it is read by people).
    // Archive errors pass to the caller.
    virtual void writeXmlArchive(std::string& output, const std::shared_ptr<SerializationFilter>& filter) = 0;
    // Appends the document's binary archive form: the bytes a saved script holds. Throws
    // GenericException when the source has no binary form or archiving fails.
    virtual void writeBinaryArchive(std::string& output);
    // The live document, for writers that read the played tree itself or the document's browsers;
    // null when the source is not a script document.
    [[nodiscard]] virtual ScriptDocument* getDocument() { return nullptr; }
};

} // namespace ostrel
