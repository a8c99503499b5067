#pragma once
// The script document as the report and export writers read it. A separate object because the
// writers' interface names two operations (getVariables, getScript) that the document already has
// with other meanings.

#include "core/model/ExportSource.h"
#include "core/model/ItemExportView.h"

namespace ostrel {

class DocumentFile;

class DocumentExportSource : public ExportSource {
public:
    DocumentExportSource(ScriptDocument& document, DocumentFile& file);

    [[nodiscard]] std::vector<ExportVariable> getVariables() const override;
    // A view of the tree as it is now (rebuilt on every call: the tree changes between exports).
    [[nodiscard]] const ExportItem& getScript() const override;
    [[nodiscard]] int getPreferenceInt(std::wstring_view name, int defaultValue) const override;
    [[nodiscard]] std::filesystem::path getInstallDirectory() const override;
    void writeXmlArchive(std::string& output, const std::shared_ptr<SerializationFilter>& filter) override;
    void writeBinaryArchive(std::string& output) override;
    [[nodiscard]] ScriptDocument* getDocument() override;

private:
    ScriptDocument& m_document;
    DocumentFile& m_file;
    mutable std::unique_ptr<ItemExportView> m_view;
};

} // namespace ostrel
