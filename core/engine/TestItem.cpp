/*
 * Loads and saves a test item and merges the content of its template file into its own list of
 * children. Loading ends in a bind, and so does a change of template; both resolve the file's
 * path, read the file into a separate content tree, work the test's own items into that tree and
 * then move the merged children back. Because the test is touched only after the whole file has
 * been read, a read failure leaves its placeholders in place for a later bind. A per-thread set of
 * template files guards the nested loads that a template may start, and the writing function
 * produces the element order that binding reads.
 */
#include "core/engine/TestItem.h"
#include "core/model/PropertyFields.h"

#include "core/archive/ArchiveException.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "base/Text.h"
#include "core/engine/Step.h"
#include "core/model/MiscFolders.h"
#include "core/model/ScriptDocument.h"
#include "core/model/TemplateBinding.h"
#include "core/model/Variable.h"

#include <fstream>
#include <set>

namespace ostrel {

// The schema number has to keep up with the highest schema gate in the property table, now 4; a
// further stored field needs both raised together, or older files would be read as if they held
// it.
OSTREL_IMPLEMENT_SERIAL(TestItem, "TestItem", 4 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& TestItem::log = logCategory("TestItem");

namespace {
constexpr std::wstring_view REF_COUNT = L"refcount";
constexpr std::wstring_view REFERENCES = L"references";
constexpr std::wstring_view REFERENCE_ID = L"id";
constexpr std::wstring_view NOT_A_TEMPLATE = L"The file %s is not a template (it has no %s element)";
constexpr std::wstring_view EXTENDS_ITSELF = L"The template %s extends itself";

// The template files being bound on this thread: a template whose test extends it again
// (directly or through others) would otherwise recurse until the stack runs out.
thread_local std::set<std::wstring> t_binding;

// Names written on Windows use backslashes; the file looked for is made portable.
std::wstring portable(std::wstring path)
{
    for (auto& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}

bool isReadable(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(toUtf8(path)), std::ios::binary);
    return file.good();
}

// A binding that names a source file is not a placeholder, so the merge treats it like one of the
// test's own items and keeps it.
bool isPlaceholder(const ScriptItem& item)
{
    const auto* binding = dynamic_cast<const TemplateBinding*>(&item);
    return binding && binding->getSourceFile().empty();
}

bool isInherited(const ScriptItem& item)
{
    const Playable* playable = item.asPlayable();
    return playable && playable->getIsInherited();
}

// The first step named `name` in the subtree below `item`, passing over the test's own steps
// already placed there (and their subtrees): a second own step of the same name must not take
// the place of the first one.
Step* findTemplateStep(const ScriptItem& item, const std::wstring& name, const std::set<const ScriptItem*>& own)
{
    // The search goes depth first: a child is tested before its subtree, and its subtree before
    // its next sibling, so the earliest match in reading order wins.
    for (const auto& child : item.getSubItems()) {
        if (own.contains(child.get()))
            continue;
        if (auto* step = dynamic_cast<Step*>(child.get()); step && step->getName() == name)
            return step;
        if (Step* found = findTemplateStep(*child, name, own))
            return found;
    }
    return nullptr;
}

// The first direct child of `parent` after `from` (from the start when null) that is inherited.
ScriptItem* nextInherited(const ScriptItem& parent, const ScriptItem* from)
{
    // With a starting item, children are skipped up to and including that item, so the result lies
    // strictly after it. If the starting item is not a child of this parent, the result is null.
    bool passed = from == nullptr;
    for (const auto& child : parent.getSubItems()) {
        if (!passed) {
            passed = child.get() == from;
            continue;
        }
        if (isInherited(*child))
            return child.get();
    }
    return nullptr;
}

// Unlinks the first child; placeholders all share id -1, and the first match by id is the
// first child itself.
std::unique_ptr<ScriptItem> takeFirstChild(ScriptItem& parent)
{
    // The list must not be empty, since its front is read unchecked; both loops that call this
    // test for that first.
    return parent.removeItem(parent.getSubItems().front()->getId());
}
} // namespace

TestItem::TestItem() { propertyTable().declare(); }

TestItem::TestItem(ScriptDocument* document, std::wstring title)
    : Playable(document)
    , m_title(std::move(title))
{
    propertyTable().declare();
}

TestItem::~TestItem() = default;

const PropertyTable<TestItem>& TestItem::propertyTable()
{
    using P = ItemProperty<TestItem>;
    static const P properties[] = {
        // The title is the test's name: the hand-built export form carries it for the reports too.
        P(L"title", &TestItem::m_title, L"").xml(L"Title", XmlWrite::WhenNotEmpty),
        P(L"template", &TestItem::m_template, L""),
        P(L"expanded", &TestItem::m_expanded, 0).since(FormatGate::Schema, 2),
        P::archived(&TestItem::archiveReferences).since(FormatGate::Schema, 3),
        // Schema 3 held no playable payload, so the name and documentation given on the
        // documentation sheet were lost on each save.
        P::archived(&TestItem::archiveNameAndDocumentation).since(FormatGate::Schema, 4),
    };
    static const PropertyTable<TestItem> table(L"TestItem", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(TestItem)

std::wstring TestItem::toXml() const { return Playable::toXml() + propertyTable().toXml(*this); }

void TestItem::archiveReferences(CXArchive& archive)
{
    if (archive.isStoring()) {
        archive.out(REF_COUNT, static_cast<std::int32_t>(m_references.size()));
        // An empty list writes the count alone, without the nested element, and loading returns at
        // the same point for a count of 0.
        if (m_references.empty())
            return;
        archive.nest(REFERENCES);
        for (const std::int32_t id : m_references)
            archive.out(REFERENCE_ID, id);
        archive.unnest();
        return;
    }
    std::int32_t count = 0;
    archive.in(REF_COUNT, count);
    if (count <= 0)
        return;
    archive.nest(REFERENCES);
    // Both the count and the elements present bound the loop: a count of 3 followed by two id
    // elements adds two references, not a third one with id 0.
    for (std::int32_t i = 0; i < count && archive.hasElement(REFERENCE_ID); ++i) {
        std::int32_t id = 0;
        archive.in(REFERENCE_ID, id);
        m_references.push_back(id);
    }
    archive.unnest();
}

void TestItem::serializePayload(CXArchive& archive, unsigned version)
{
    // The table has to run first, because on loading it fills in the template name that the test
    // below depends on.
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
    // An archive that includes inherited items whole (an undo snapshot) already holds the bound
    // content: binding again would add the template's items a second time.
    if (archive.isStoring() || m_template.empty() || archive.getIncludeExternals())
        return;
    // A template that cannot be bound must not stop the script from loading, so these two
    // exceptions become a log entry and a load warning. Other exceptions pass on to the caller.
    try {
        bindTemplate();
    } catch (const MissingTemplateException& e) {
        const std::wstring message = format(BINDING_ERROR, e.getPath());
        logError(log, L"%s", message);
        archive.addLoadWarning(message);
    } catch (const ArchiveException& e) {
        const std::wstring message = format(BINDING_ERROR, e.getMessage());
        logError(log, L"%s", message);
        archive.addLoadWarning(message);
    }
}

std::wstring TestItem::getTemplatesFolder()
{
    try {
        const std::filesystem::path folder
            = std::filesystem::path(toUtf8(MiscUtils::getLocalAppDataDir())) / toUtf8(TEMPLATES_FOLDER);
        std::error_code error;
        // The error code overload keeps a failed creation from throwing; the path is returned in
        // that case too, so a caller cannot take a non-empty result as proof that the folder
        // exists.
        std::filesystem::create_directories(folder, error);
        return fromUtf8(folder.string());
    } catch (const GenericException& e) {
        logWarn(log, L"%s", e.getMessage());
        return {};
    }
}

std::wstring TestItem::getTemplatePath()
{
    if (m_template.empty())
        return {};
    ScriptDocument* document = getDocument();
    const std::wstring expanded = document ? document->expandVariables(m_template) : m_template;
    const std::wstring documentPath = document ? document->getPathName() : std::wstring();
    std::wstring path = MiscUtils::translatePath(documentPath, portable(expanded), true);
    // Equality means that neither variables nor path translation changed the name. For example,
    // "a\b.xml" that comes back as "a/b.xml" is then tried as "a/b.xml" below the templates
    // folder, while a name that was resolved to another place skips that folder.
    if (path == portable(m_template)) {
        const std::wstring folder = getTemplatesFolder();
        if (!folder.empty()) {
            const std::wstring inFolder = folder + L"/" + portable(m_template);
            if (isReadable(inFolder))
                path = inFolder;
        }
    }
    return path;
}

void TestItem::bindTemplate()
{
    const std::wstring path = getTemplatePath();
    logInfo(log, BINDING, getId(), path);
    std::error_code error;
    std::wstring key = path;
    const std::filesystem::path canonical
        = std::filesystem::weakly_canonical(std::filesystem::path(toUtf8(path)), error);
    // The canonical form gives different spellings of one file the same key, such as a path with
    // "x/../" in it. When it cannot be computed, the path as it stands serves as the key.
    if (!error)
        key = fromUtf8(canonical.string());
    // The insertion stays outside the try block: a call that finds the key already present must
    // throw without erasing it, as the key belongs to the outer call still binding that file.
    if (!t_binding.insert(key).second)
        throw ArchiveException(ArchiveException::badSchema, format(EXTENDS_ITSELF, path));
    try {
        bindTemplateFile(path);
    } catch (...) {
        t_binding.erase(key);
        throw;
    }
    // Erased on success as well as on failure, so that another test on this thread can bind the
    // same template afterwards.
    t_binding.erase(key);
}

void TestItem::bindTemplateFile(const std::wstring& path)
{
    std::unique_ptr<FileStream> file;
    try {
        file = std::make_unique<FileStream>(std::filesystem::path(toUtf8(path)), FileMode::Read);
    } catch (const GenericException&) {
        throw MissingTemplateException(path);
    }
    ScriptDocument* document = getDocument();
    CXMLArchive archive(*file, ArchiveMode::Load);
    archive.setDocument(document);
    // Items are looked up by id when they are moved below, and one template may serve several
    // tests in a document, so ids stored in the file must not be taken over.
    archive.setForceNewIds(true);
    if (!archive.nest(TEMPLATE_ELEMENT))
        throw ArchiveException(ArchiveException::badClass, format(NOT_A_TEMPLATE, path, TEMPLATE_ELEMENT));
    std::map<std::wstring, std::shared_ptr<Variable>> variables;
    // Variables come before the test, in the order in which writeTemplate stores them.
    SerializeVariables(variables, archive);
    std::unique_ptr<ScriptItem> content;
    archive.in(content);
    archive.unnest();
    // Returning here also skips the variables just read, so neither the test nor the document
    // changes.
    if (!content)
        return;

    if (Playable* playable = content->asPlayable())
        playable->setIsInherited(true);
    // Only direct children are marked, which is the level that the placeholders count and that
    // nextInherited walks.
    for (const auto& child : content->getSubItems())
        if (Playable* playable = child->asPlayable())
            playable->setIsInherited(true);

    // Own steps take the place of the template's steps of the same name, wherever those lie.
    std::vector<Step*> ownSteps;
    // The steps are collected beforehand because the next loop removes children from this list
    // while it runs.
    for (const auto& child : getSubItems())
        if (auto* step = dynamic_cast<Step*>(child.get()))
            ownSteps.push_back(step);
    std::set<const ScriptItem*> placed;
    for (Step* own : ownSteps) {
        // With two own steps named "Login" and one such template step, the first takes its place;
        // the second finds no match and stays in the test, to be placed by its position later.
        Step* match = findTemplateStep(*content, own->getName(), placed);
        if (!match)
            continue;
        ScriptItem* matchParent = match->getParent();
        std::unique_ptr<ScriptItem> taken = removeItem(own->getId());
        // The own step goes in while the template's step still marks the spot. Only then is that
        // step removed, and it is destroyed with its subtree at the end of this pass, so the match
        // pointer must not be used beyond it.
        placed.insert(matchParent->insertAfter(std::move(taken), match));
        std::unique_ptr<ScriptItem> replaced = matchParent->removeItem(match->getId());
    }

    // Placeholders stand for the inherited items in order; own items keep their places
    // between them.
    ScriptItem* cursor = nextInherited(*content, nullptr);
    // For own children [placeholder, X] and inherited items [A, B, C], the placeholder moves the
    // cursor from A to B and X goes in before B, giving [A, X, B, C]. Items the template has
    // gained since the last save thus need no placeholder of their own.
    while (!getSubItems().empty()) {
        const bool placeholder = isPlaceholder(*getSubItems().front());
        std::unique_ptr<ScriptItem> child = takeFirstChild(*this);
        if (placeholder) {
            // Once the cursor has run past the last inherited item it must stay null:
            // nextInherited takes null as a request to start over, so a surplus placeholder would
            // send the cursor back to the first item.
            if (cursor)
                cursor = nextInherited(*content, cursor);
            continue;
        }
        content->insertBefore(std::move(child), cursor);
    }
    // The test's own list is empty by now, so appending from the front reproduces the merged
    // order. The emptied content root is destroyed on return.
    while (!content->getSubItems().empty())
        addItem(takeFirstChild(*content));

    if (document)
        for (const auto& [name, variable] : variables)
            if (!document->getVariable(name))
                document->addVariable(variable);
}

void TestItem::setTemplate(std::wstring name)
{
    if (name == m_template)
        return;
    std::vector<ScriptItem*> inherited;
    for (const auto& child : getSubItems())
        if (isInherited(*child))
            inherited.push_back(child.get());
    // Each placeholder goes in before its item is removed, which keeps the position: [A, X, B]
    // with A and B inherited becomes [placeholder, X, placeholder], ready for the new template's
    // items.
    for (ScriptItem* child : inherited) {
        insertBefore(std::make_unique<TemplateBinding>(getDocument()), child);
        std::unique_ptr<ScriptItem> removed = removeItem(child->getId());
    }
    // The name is stored before binding, because the path is worked out from it, and it stays
    // stored when binding fails.
    m_template = std::move(name);
    if (m_template.empty())
        return;
    try {
        bindTemplate();
    } catch (const MissingTemplateException& e) {
        logError(log, TEMPLATE_NOT_FOUND, e.getPath());
    } catch (const ArchiveException& e) {
        logError(log, TEMPLATE_NOT_FOUND, e.getMessage());
    }
}

void TestItem::writeTemplate(const std::filesystem::path& path)
{
    ScriptDocument* document = getDocument();
    std::map<std::wstring, std::shared_ptr<Variable>> variables;
    if (document)
        variables = document->getVariables();
    // The archive is built in memory first, so an error while archiving is raised before the
    // target file is touched.
    CByteArrayStream stream;
    CXMLArchive archive(stream, ArchiveMode::Store);
    archive.setDocument(document);
    archive.nest(TEMPLATE_ELEMENT);
    SerializeVariables(variables, archive);
    archive.out(static_cast<Persistent*>(this));
    archive.unnest();
    // The archive is closed before the bytes are fetched, so that the stream holds the finished
    // document.
    archive.close();
    const auto& bytes = stream.GetBytes();
    MiscUtils::writeFileReplacing(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace ostrel
