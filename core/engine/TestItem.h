#pragma once
// One test case: a group of steps that may extend a template, a file holding a test whose steps
// every test built on it inherits. Inherited steps stay the template's: they are marked, shown
// and played with the test, and saved as placeholders, so that each load binds the test to the
// template's present content again. Own items keep their places between the inherited ones.

#include "core/engine/Playable.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class TestItem : public Playable {
    OSTREL_DECLARE_SERIAL(TestItem)
public:
    // The element that holds a template file's variables and test.
    static constexpr std::wstring_view TEMPLATE_ELEMENT = L"WebScriptTemplate";
    static constexpr std::wstring_view TEMPLATES_FOLDER = L"Ostrel Templates";
    static constexpr std::wstring_view BINDING = L"Binding TestItem %d to template %s";
    static constexpr std::wstring_view TEMPLATE_NOT_FOUND = L"Template not found : %s";
    static constexpr std::wstring_view BINDING_ERROR = L"Error while binding template: %s";

    TestItem();
    TestItem(ScriptDocument* document, std::wstring title);
    ~TestItem() override;

    [[nodiscard]] const std::wstring& getTitle() const { return m_title; }
    void setTitle(std::wstring title) { m_title = std::move(title); }
    [[nodiscard]] const std::wstring& getTemplate() const { return m_template; }
    [[nodiscard]] const std::int32_t& getExpanded() const { return m_expanded; }
    void setExpanded(const std::int32_t& expanded) { m_expanded = expanded; }
    // Ids of the reference items the test covers, in list order.
    [[nodiscard]] std::vector<std::int32_t>& getReferences() { return m_references; }

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool isAutoPause() override { return true; }
    bool execute() override { return true; }
    // The playing fields, then the title.
    [[nodiscard]] std::wstring toXml() const override;

    // The template's file: the name with variables expanded, next to the script when such a file
    // exists there, else in the templates folder when the name was taken as it stands and that
    // folder holds it. Empty without a template.
    [[nodiscard]] std::wstring getTemplatePath();
    // Merges the template's content into the test (own steps replace the template's steps of the
    // same name; placeholders stand for inherited items in order) and adds the template's
    // variables the document lacks. A file without a test leaves the test as it is. Throws
    // MissingTemplateException when the file cannot be opened and ArchiveException when it
    // cannot be read or extends itself (directly or through other templates).
    void bindTemplate();
    // Turns the inherited items back into placeholders and binds them to the named template (an
    // empty name leaves the placeholders). The same name as now changes nothing. A template
    // that cannot be read is logged and leaves the placeholders.
    void setTemplate(std::wstring name);
    // Writes the template file made from this test: the document's saved variables and the test
    // with its subtree. Throws GenericException when the file cannot be written.
    void writeTemplate(const std::filesystem::path& path);

    // "Ostrel Templates" under the local application-data folder, created when missing; empty
    // when that folder is unknown.
    [[nodiscard]] static std::wstring getTemplatesFolder();

    static log4cpp::Category& log;

    [[nodiscard]] static const PropertyTable<TestItem>& propertyTable();

protected:
    // "title", "template", "expanded" (schema 2 on) and the references (schema 3 on); loading
    // binds the template and reports a template it cannot read among the load warnings.
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void archiveReferences(CXArchive& archive);
    void bindTemplateFile(const std::wstring& path);

    std::int32_t m_expanded = 0;
    std::wstring m_template;
    std::wstring m_title;
    std::vector<std::int32_t> m_references;
};

} // namespace ostrel
