#include "core/browser/Execute.h"
#include "core/model/ItemNodes.h"
#include "core/browser/PageCapability.h"
#include "core/model/PropertyFields.h"

#include "core/archive/CXArchive.h"
#include "core/browser/Browser.h"
#include "core/browser/FrameFinder.h"
#include "core/browser/OperationResult.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/MiscFolders.h"
#include "core/model/ScriptDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "base/Text.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(Execute, "Execute", Execute::SCHEMA | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

namespace {
// The item's name.
std::wstring executeLabel(const Execute& execute) { return execute.getName(); }
// The image the item was made with, else the usual script image.
int executeImage(const Execute& execute)
{
    const std::uint32_t image = execute.getImageId();
    return image == Execute::NO_IMAGE ? 17 : static_cast<int>(image);
}
} // namespace

// Its node: Play runs the script once; the sheet's script editor grows with it.
OSTREL_DESCRIBE_NODE(Execute,
    { .labelOf = nodeLabel<&executeLabel>,
        .menuId = 166,
        .pageId = 183,
        .sheet = NodeSheet::Resizable,
        .image = 17,
        .imageOf = nodeImage<&executeImage>,
        .play = NodePlay::PlayItem })

log4cpp::Category& Execute::log = logCategory("Execute");

namespace {
constexpr std::wstring_view UNKNOWN_SOURCE = L"Unknown script source type %d specified";
constexpr std::wstring_view NO_BROWSER = L"No target browser could be found";
constexpr std::wstring_view NO_FRAME = L"Unable to locate frame %s for script execution";
constexpr std::wstring_view FAILED = L"Script execution failed: %s";
// Files from this version code on hold the item's image.
constexpr int IMAGE_FROM_VERSION = 20300;

// The browser's plug-in flag as the item wants it while its script runs, and as it was once the
// script is over, however the run ends.
class PluginFlag {
public:
    PluginFlag(Browser& browser, bool allow)
        : m_browser(browser)
        , m_before(browser.isPlugin())
    {
        m_browser.setPlugin(allow);
    }
    PluginFlag(const PluginFlag&) = delete;
    PluginFlag& operator=(const PluginFlag&) = delete;
    ~PluginFlag() { m_browser.setPlugin(m_before); }

private:
    Browser& m_browser;
    bool m_before;
};
} // namespace

Execute::Execute() { propertyTable().declare(); }

Execute::Execute(ScriptDocument* document, std::uint32_t imageId)
    : Playable(document)
    , m_name()
    , m_imageId(imageId)
{
    propertyTable().declare();
}

Execute::~Execute() = default;

const PropertyTable<Execute>& Execute::propertyTable()
{
    using P = ItemProperty<Execute>;
    // Registered as name, script, frameName, sourceType, sourceFile; the file holds the source
    // file before its type, so the type is archived by its own hook after the file.
    static const P properties[] = {
        P(L"name", &Execute::m_name, DEFAULT_NAME),
        P(L"script", &Execute::m_script, L""),
        P::archived(&Execute::serializeImageAndAccess),
        P(L"frameName", &Execute::m_frameName, L"").since(FormatGate::Schema, 3),
        P(L"sourceType", &Execute::m_sourceType, SOURCE_TYPE_INLINE).notArchived(),
        P(L"sourceFile", &Execute::m_sourceFile, L"").since(FormatGate::Schema, 4),
        P::archived(&Execute::serializeSourceType),
    };
    static const PropertyTable<Execute> table(L"Execute", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(Execute)

void Execute::serializeImageAndAccess(CXArchive& archive, const ArchivedFormat& archived)
{
    if (archived.documentVersion >= IMAGE_FROM_VERSION) {
        if (archive.isStoring())
            archive.out(L"imageId", m_imageId);
        else
            archive.in(L"imageId", m_imageId);
    }
    if (archived.schema >= 2) {
        if (archive.isStoring())
            archive.out(L"pluginAccess", m_allowPluginAccess);
        else
            archive.in(L"pluginAccess", m_allowPluginAccess);
    } else if (archive.isLoading()) {
        m_allowPluginAccess = false;
    }
}

void Execute::serializeSourceType(CXArchive& archive, const ArchivedFormat& archived)
{
    if (archived.schema >= 4)
        io(archive, L"sourceType");
    else if (archive.isLoading())
        m_sourceType = SOURCE_TYPE_INLINE;
}

void Execute::serializePayload(CXArchive& archive, unsigned version)
{
    // Taken before the playable payload: the execution records it reads leave their own schema.
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

std::wstring Execute::resolveScriptContents()
{
    switch (m_sourceType) {
    case SOURCE_TYPE_INLINE:
        return m_script;
    case SOURCE_TYPE_FILE: {
        ScriptDocument* document = getDocument();
        const std::wstring expanded = document ? document->expandVariables(m_sourceFile) : m_sourceFile;
        const std::wstring documentPath = document ? document->getPathName() : std::wstring();
        const std::wstring path = MiscUtils::translatePath(documentPath, expanded, true);
        std::string bytes;
        MiscUtils::readFile(path, bytes);
        return fromUtf8(bytes);
    }
    default:
        throw GenericException(UNKNOWN_SOURCE, m_sourceType);
    }
}

void Execute::run()
{
    const std::wstring script = resolveScriptContents();
    Browser* browser = getTargetBrowser();
    if (!browser)
        throw GenericException(std::wstring(NO_BROWSER));
    PageCapability* scripts = browser->as<PageCapability>();
    if (!scripts) {
        // Nothing runs; the rest of the script plays on, as it did where scripts cannot run.
        warning(notAvailableText(BrowserCapability::Scripts));
        return;
    }
    const PluginFlag plugin(*browser, m_allowPluginAccess);
    if (m_frameName.empty()) {
        scripts->executeScript(script);
        return;
    }
    std::optional<FrameId> frame;
    PageCapability& page = browser->require<PageCapability>(BrowserCapability::Elements);
    if (const std::optional<FrameId> top = page.getTopFrame())
        frame = FrameFinder(m_frameName).search(page.getFrames(), *top);
    if (!frame) {
        warning(NO_FRAME, m_frameName);
        return;
    }
    static_cast<void>(scripts->executeScriptCommand(script, *frame));
}

bool Execute::execute()
{
    try {
        run();
    } catch (const GenericException& error) {
        logError(log, FAILED, error.getMessage());
        // Counted where warnings and time-outs are: the item's own summary is rebuilt from its
        // children at its next change, which would lose a count made there.
        ResponsesItem* responses = getResponses();
        responses->getNonRecordedStats().played(0, false);
        responses->setModified(getId());
    }
    return true;
}

} // namespace ostrel
