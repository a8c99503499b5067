#pragma once
// A compiled XSLT 1.0 stylesheet (EXSLT functions available). Stylesheets run locked down: they
// cannot write files, create folders or touch the network, and the XML they transform cannot
// pull in external entities. Loading and transforming block; a Stylesheet is used by one thread
// at a time. libxml2/libxslt appear only in Stylesheet.cpp.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel::xslt {

// A top-level xsl:param set for one transformation. The value is always a string (never
// evaluated as an XPath expression), whatever quotes it holds.
struct Parameter {
    std::string name;
    std::string value;
};
using Parameters = std::vector<Parameter>;

enum class WriteMode { Replace, Append };

class Stylesheet {
public:
    // Throw XsltError (Kind::StylesheetLoad) with the library's messages when the file cannot be
    // read or is not a valid stylesheet. `baseUrl` resolves xsl:include, xsl:import and
    // document() of a stylesheet given in memory; empty: the current folder.
    [[nodiscard]] static Stylesheet loadFile(const std::filesystem::path& path);
    [[nodiscard]] static Stylesheet loadMemory(std::string_view xsl, const std::string& baseUrl = {});

    Stylesheet(Stylesheet&&) noexcept;
    Stylesheet& operator=(Stylesheet&&) noexcept;
    ~Stylesheet();

    // Transforms UTF-8 (or self-declared) XML bytes; the result is the bytes the stylesheet's
    // xsl:output asks for. Throws XsltError: Kind::XmlParse (with the line) for malformed XML,
    // Kind::Transform for a failed or refused transformation.
    [[nodiscard]] std::string transform(std::string_view xml, const Parameters& parameters = {}) const;
    // The same, written to `path`: Replace writes beside it and renames, so a failure leaves the
    // old file; Append adds to its end (creating it). Kind::Output when writing fails.
    void transformToFile(std::string_view xml, const std::filesystem::path& path, WriteMode mode,
        const Parameters& parameters = {}) const;

    static log4cpp::Category& log;

private:
    struct Impl;
    explicit Stylesheet(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::xslt
