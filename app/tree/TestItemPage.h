#pragma once
// What the test's own page decides, apart from its controls: which template files it offers,
// how a reference is shown in the chooser, and what applying the page does to the test.

#include <cstdint>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ReferenceItem;
class ScriptItem;
class TestItem;

// The values the page shows and gives back.
struct TestPageValues {
    std::wstring title;
    std::wstring templateName;
    // Item ids of the referenced items, top row first.
    std::vector<std::int32_t> references;
};

class TestItemPage {
public:
    // The file names (with extension, without folder) of the template files among the "*.oxt"
    // files of `folder`, in name order. Files that are not templates, or cannot be read, are
    // passed over.
    [[nodiscard]] static std::vector<std::wstring> findTemplates(const std::wstring& folder);
    // The templates next to the script (none for an unsaved one), then those of the templates
    // folder.
    [[nodiscard]] static std::vector<std::wstring> offeredTemplates(const std::wstring& documentPath);
    // "id - title", a title longer than 40 characters cut to its first 37 and "...".
    [[nodiscard]] static std::wstring choiceText(const ReferenceItem& reference);
    // The reference items among the script's top-level items, in order.
    [[nodiscard]] static std::vector<ReferenceItem*> scriptReferences(const ScriptItem& script);
    // The test's values as the page opens; references the script no longer holds are left out.
    [[nodiscard]] static TestPageValues load(TestItem& test);
    // Stores the title; binds a changed template, making its first empty inherited step the
    // test's own and dropping the lone empty step the test held before; replaces the references
    // and marks reference items mapped as long as some test of the script refers to them.
    static void apply(TestItem& test, const TestPageValues& values);

    static log4cpp::Category& log;
};

} // namespace ostrel
