/*
 * Finds the template files the page can offer, builds the text of a reference choice, and carries
 * a test's title, template and references out to TestPageValues and back. load and apply are the
 * two ends of that exchange: load copies the values out, apply writes the edited ones into the
 * test and then brings the mapped marks of the reference items into line. Both resolve reference
 * ids through the script of the test's document, so without a document or script no id resolves.
 */
#include "app/tree/TestItemPage.h"

#include "base/Logging.h"
#include "base/Text.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"
#include "core/model/MiscFolders.h"
#include "core/model/ReferenceItem.h"
#include "core/model/ScriptDocument.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace ostrel {

log4cpp::Category& TestItemPage::log = logCategory("TestItemPage");

namespace {

// The cut length plus the three dots makes 40 again: a title of 40 characters stays whole, one of
// 41 becomes 37 characters and "...".
constexpr std::size_t LONGEST_TITLE = 40;
constexpr std::size_t CUT_TITLE = 37;

// The content decides, not the extension: the file is opened as an archive and asked for the
// template element. An exception on the way counts as "no template", so one unreadable file does
// not end the listing.
bool isTemplateFile(const std::filesystem::path& path)
{
    log4cpp::Category& log = TestItemPage::log;
    logDebug(log, L"Checking file type of path %s", fromUtf8(path.string()));
    try {
        FileStream file(path, FileMode::Read);
        CXMLArchive archive(file, ArchiveMode::Load);
        return archive.nest(TestItem::TEMPLATE_ELEMENT);
    } catch (const std::exception&) {
        logWarn(log, L"Unknown error occurred while evaluating template path %s", fromUtf8(path.string()));
        return false;
    }
}

// Looks at the items below the given one, at any depth, but not at the item itself.
void collectReferencedIds(const ScriptItem& item, std::set<std::int32_t>& ids)
{
    for (const auto& child : item.getSubItems()) {
        if (auto* test = dynamic_cast<TestItem*>(child.get()))
            ids.insert(test->getReferences().begin(), test->getReferences().end());
        collectReferencedIds(*child, ids);
    }
}

ReferenceItem* findReference(TestItem& test, std::int32_t id)
{
    ScriptDocument* document = test.getDocument();
    ScriptItem* script = document ? document->getScript() : nullptr;
    return script ? dynamic_cast<ReferenceItem*>(script->find(id)) : nullptr;
}
} // namespace

std::vector<std::wstring> TestItemPage::findTemplates(const std::wstring& folder)
{
    std::vector<std::wstring> found;
    std::error_code error;
    const std::filesystem::path base(toUtf8(folder));
    // With the error code, a folder that is missing or cannot be read ends the loop instead of
    // throwing, and the list stays empty.
    for (std::filesystem::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        // The cheap checks come first, so that only regular files with the right extension are
        // opened and parsed.
        if (path.extension() == ".oxt" && it->is_regular_file(error) && isTemplateFile(path))
            found.push_back(fromUtf8(path.filename().string()));
    }
    // Directory iteration promises no order.
    std::ranges::sort(found);
    return found;
}

std::vector<std::wstring> TestItemPage::offeredTemplates(const std::wstring& documentPath)
{
    // Each folder's names are sorted on their own and the two lists are joined, not merged: a name
    // present in both folders is listed twice.
    std::vector<std::wstring> offered;
    if (!documentPath.empty())
        offered = findTemplates(MiscUtils::getDocumentDirectory(documentPath));
    if (const std::wstring folder = TestItem::getTemplatesFolder(); !folder.empty())
        for (std::wstring& name : findTemplates(folder))
            offered.push_back(std::move(name));
    return offered;
}

std::wstring TestItemPage::choiceText(const ReferenceItem& reference)
{
    std::wstring title = reference.getTitle();
    if (title.size() > LONGEST_TITLE)
        title = title.substr(0, CUT_TITLE) + L"...";
    return reference.getReferenceId() + L" - " + title;
}

std::vector<ReferenceItem*> TestItemPage::scriptReferences(const ScriptItem& script)
{
    std::vector<ReferenceItem*> references;
    for (const auto& child : script.getSubItems())
        if (auto* reference = dynamic_cast<ReferenceItem*>(child.get()))
            references.push_back(reference);
    return references;
}

TestPageValues TestItemPage::load(TestItem& test)
{
    TestPageValues values { test.getTitle(), test.getTemplate(), {} };
    // An id that no longer resolves is only left out of the values; the test itself keeps it until
    // apply replaces its list.
    for (const std::int32_t id : test.getReferences()) {
        if (findReference(test, id))
            values.references.push_back(id);
        else
            logWarn(log, L"Invalid link to reference %d", id);
    }
    return values;
}

void TestItemPage::apply(TestItem& test, const TestPageValues& values)
{
    test.setTitle(values.title);
    // Compared before setTemplate stores the new name. The lone step is looked for ahead of that
    // call too, while the test still has its old children.
    const bool changed = values.templateName != test.getTemplate();
    // A new test holds one empty step: the template's first step takes its place.
    long loneStep = 0;
    if (changed && test.getChildCount() == 1) {
        const auto* step = dynamic_cast<const Step*>(test.getSubItems().front().get());
        if (step && step->getChildCount() == 0 && !step->getIsInherited())
            loneStep = step->getId();
    }
    test.setTemplate(values.templateName);
    if (changed) {
        for (const auto& child : test.getSubItems()) {
            auto* step = dynamic_cast<Step*>(child.get());
            // Only the first match is taken over. If the template brings no empty inherited step,
            // the lone step stays where it is.
            if (step && step->getIsInherited() && step->getChildCount() == 0) {
                step->override();
                if (loneStep != 0)
                    std::unique_ptr<ScriptItem> dropped = test.removeItem(loneStep);
                // Leaving the loop here also matters because removeItem has changed the list being
                // walked.
                break;
            }
        }
    }

    // A copy, since the next line overwrites the list in place.
    const std::vector<std::int32_t> before = test.getReferences();
    test.getReferences() = values.references;
    for (const std::int32_t id : values.references)
        if (ReferenceItem* reference = findReference(test, id))
            reference->setMapped(true);
    ScriptDocument* document = test.getDocument();
    // Gathered after the new list is stored, and over the whole script, so a reference dropped
    // here keeps its mark while another test uses it. Going from 5, 7 to 7, 9 marks 7 and 9, and
    // clears 5 only if no test still lists it.
    std::set<std::int32_t> stillReferenced;
    if (ScriptItem* script = document ? document->getScript() : nullptr)
        collectReferencedIds(*script, stillReferenced);
    for (const std::int32_t id : before)
        if (!stillReferenced.contains(id))
            if (ReferenceItem* reference = findReference(test, id))
                reference->setMapped(false);
    test.setModified(test.getId());
}

} // namespace ostrel
