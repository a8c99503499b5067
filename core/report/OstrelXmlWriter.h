#pragma once
// The hand-built XML export: the document's variables and its item tree under <OstrelDocument>,
// each item as an element named after its class holding the item's own XML body, its summary
// and its children. Stylesheets (the JMeter export, the legacy reports) read this form.

#include "core/report/DocumentWriter.h"
#include "core/archive/Persistent.h"

#include <set>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ExportItem;

class OstrelXmlWriter : public Persistent, public DocumentWriter {
    OSTREL_DECLARE_SERIAL(OstrelXmlWriter)
public:
    OstrelXmlWriter() = default;
    // Items of this run-time class are left out together with all their descendants.
    void addExclusion(const std::string& className) { m_exclusions.insert(className); }
    // Masked variables are written with their values too (by default only with their names), and
    // items' secrets (a password field's value) as they are (by default masked): for an export
    // that is itself a script to run elsewhere, not a report to read.
    void setWriteMaskedValues(bool write) { m_writeMaskedValues = write; }

    void write(ExportSource& document, std::string& output) override;
    [[nodiscard]] std::wstring getExtension() const override { return L"xml"; }
    void Serialize(CXArchive&) override { }

    static log4cpp::Category& log;

private:
    void writeLevel(const ExportItem& item, const std::wstring& indentation, std::wstring& text) const;

    std::set<std::string> m_exclusions;
    bool m_writeMaskedValues = false;
};

} // namespace ostrel
