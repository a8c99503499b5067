#pragma once
// Reads a generated report as a browser would (libxml2's HTML parser) to check that everything
// taken from a document stayed text: no element or attribute the stylesheets do not write.

#include <set>
#include <string>
#include <vector>

namespace ostrel::test {

struct ParsedHtml {
    std::vector<std::string> errors;
    std::set<std::string> elements;
    std::vector<std::string> attributes;
    std::string text; // all text content of the page
    std::string styleText;
    // Each table row's cells as text, whitespace and no-break spaces trimmed.
    std::vector<std::vector<std::string>> rows;
};

[[nodiscard]] ParsedHtml parseHtml(const std::string& html);

// Adds a test failure for every parse error, foreign element or attribute, and for script text
// inside <style>.
void expectOnlyReportMarkup(const ParsedHtml& parsed);

} // namespace ostrel::test
