#include "core/model/TemplateBinding.h"

#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/MiscFolders.h"

#include <filesystem>
#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(TemplateBinding, "TemplateBinding", 1 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& TemplateBinding::log = logCategory("TemplateBinding");

namespace {
constexpr std::wstring_view ITEM_TYPE_NAME = L"TemplateBinding";
constexpr std::wstring_view NOT_A_TOOL = L"The file %s is not a tool file (it has no %s element)";
constexpr std::wstring_view NO_ITEM = L"The tool file %s holds no item";
} // namespace

TemplateBinding::TemplateBinding() { declareProperties(); }

TemplateBinding::TemplateBinding(ScriptDocument* document, std::wstring sourceFile)
    : ScriptItem(document)
    , m_sourceFile(std::move(sourceFile))
{
    declareProperties();
}

void TemplateBinding::declareProperties()
{
    static std::once_flag s_declared;
    std::call_once(s_declared, [this] {
        registerItemType(ITEM_TYPE_NAME);
        registerProperty(ITEM_TYPE_NAME, L"key", &TemplateBinding::m_key);
        registerProperty(ITEM_TYPE_NAME, L"value", &TemplateBinding::m_value);
        registerProperty(ITEM_TYPE_NAME, L"sourceFile", &TemplateBinding::m_sourceFile);
    });
}

void TemplateBinding::Serialize(CXArchive& archive)
{
    if (archive.isLoading())
        setDocumentOnly(archive.getDocument());
    io(archive, L"sourceFile");
}

std::wstring TemplateBinding::resolvePath(std::wstring_view documentPath) const
{
    // Scripts written on Windows name their tools with backslashes; the stored text stays as it
    // is, only the path looked for is made portable.
    std::wstring source = m_sourceFile;
    for (auto& c : source)
        if (c == L'\\')
            c = L'/';
    // A script named by a relative path (the runner's argument) finds its tools in its own
    // folder, not in whatever folder that relative path leads to from the default tools folder.
    std::wstring base(documentPath);
    if (!base.empty() && !MiscUtils::isAbsolutePath(base)) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(base), error);
        if (!error)
            base = absolute.wstring();
    }
    // A bare file name is what Save as Tool stores for a tool put in the toolbox: the toolbox
    // holds it before a file of the same name that happens to lie beside the script.
    const bool bare = !source.empty() && source.find(L'/') == std::wstring::npos && !MiscUtils::isAbsolutePath(source);
    if (bare) {
        const std::wstring tools = MiscUtils::getDefaultToolsPath();
        std::error_code error;
        if (!tools.empty() && std::filesystem::is_regular_file(std::filesystem::path(tools + L"/" + source), error))
            return tools + L"/" + source;
    }
    std::wstring path = MiscUtils::translatePath(base, source, true);
    if (!MiscUtils::isAbsolutePath(path))
        path = MiscUtils::getDefaultToolsPath() + L"/" + source;
    return path;
}

std::unique_ptr<ScriptItem> TemplateBinding::load(std::wstring_view documentPath)
{
    const std::wstring path = resolvePath(documentPath);
    std::unique_ptr<FileStream> file;
    try {
        file = std::make_unique<FileStream>(std::filesystem::path(path), FileMode::Read);
    } catch (const GenericException&) {
        throw MissingTemplateException(path);
    }
    CXMLArchive archive(*file, ArchiveMode::Load);
    archive.setDocument(getDocument());
    archive.setForceNewIds(true);
    // A template file (variables first, another root) named here would otherwise be misread.
    if (!archive.nest(TOOL_ELEMENT))
        throw ArchiveException(ArchiveException::badClass, format(NOT_A_TOOL, path, TOOL_ELEMENT));
    std::wstring displayName;
    archive.in(L"DisplayName", displayName);
    std::unique_ptr<ScriptItem> item;
    archive.in(item);
    archive.unnest();
    if (!item)
        throw ArchiveException(ArchiveException::badClass, format(NO_ITEM, path));
    item->setExternalSource(m_sourceFile);
    return item;
}

} // namespace ostrel
