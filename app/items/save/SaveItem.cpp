#include "app/items/save/SaveItem.h"
#include "app/tree/ItemMenus.h"
#include "core/model/ItemNodes.h"
#include "core/model/PropertyFields.h"

#include "app/items/save/BrowserContentWriter.h"
#include "app/items/capture/FolderImage.h"
#include "app/items/save/MailComposer.h"
#include "app/items/save/SaveHost.h"
#include "platform/smtp/MailMessage.h"
#include "platform/smtp/SmtpClient.h"
#include "platform/smtp/SmtpError.h"
#include "platform/smtp/SmtpServerAddress.h"
#include "core/archive/CXArchive.h"
#include "core/model/ExportSource.h"
#include "core/model/MiscFolders.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"
#include "core/report/DocumentWriters.h"
#include "core/report/OnlyErrorResponsesFilter.h"
#include "core/report/OstrelXmlWriter.h"
#include "core/report/ReportWriter.h"
#include "core/report/XmlWriter.h"
#include "core/report/ExportableDocument.h"
#include "base/Text.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"

#include <array>
#include <ctime>
#include <set>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(SaveItem, "SaveItem", 8 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(EmailItem, "EmailItem", 8 | VERSIONABLE_SCHEMA, &SaveItem::s_runtimeClass)

namespace {
// The writer class the item stores for the HTML report, which the label names as a report.
bool saveItemWritesReport(const SaveItem& item)
{
    return item.getWriterClass() == fromUtf8(ReportWriter::s_runtimeClass.name);
}

// The recipients for mail, else the file and whether it is appended to and shown after saving.
std::wstring saveItemLabel(const SaveItem& item)
{
    if (item.getSendType() != SaveItem::SEND_FILE) {
        std::wstring recipients = item.getEmailTo();
        if (!item.getEmailCC().empty())
            recipients += L" / " + item.getEmailCC();
        return format(saveItemWritesReport(item) ? L"Send Report to %s" : L"Send Email to %s", recipients);
    }
    const std::wstring prefix = item.getAppendMode() ? L"Append to " : L"Save to ";
    const std::wstring suffix = item.getShowSavedFile() ? L" and Display " : L" ";
    return format(
        saveItemWritesReport(item) ? L"%sReport as %s%s" : L"%sfile %s%s", prefix, item.getFileName(), suffix);
}

// The file image, or the mail image for an item sending by mail.
int saveItemImage(const SaveItem& item) { return item.getSendType() != SaveItem::SEND_FILE ? 64 : 27; }
} // namespace

// Its node, and the e-mail item's (a save item sending by mail, which describes none of its own).
OSTREL_DESCRIBE_NODE(SaveItem,
    { .labelOf = nodeLabel<&saveItemLabel>,
        .menuId = itemmenus::SAVE,
        .image = 27,
        .imageOf = nodeImage<&saveItemImage>,
        .play = NodePlay::PlayItem })

log4cpp::Category& SaveItem::log = logCategory("SaveItem");

namespace {
constexpr std::wstring_view SCRIPT_FILE_NAME = L"ostrel.scriptFileName";
constexpr std::wstring_view SAVE_FILE_NAME = L"ostrel.saveItemFileName";
constexpr std::wstring_view SAVE_REL_FILE_NAME = L"ostrel.saveItemRelFileName";
constexpr std::wstring_view SAVE_DATE_TIME = L"ostrel.saveDateTime";
constexpr std::wstring_view DEFAULT_WRITER = L"VariableWriter";
constexpr int STYLESHEET_VERSION = 20406; // files before this version have no "styleSheet"
constexpr std::int64_t SEND_TYPE_SCHEMA = 5; // the first schema that holds the sending settings
constexpr std::wstring_view ATTACHMENT_BODY = L"This message contains an attachment sent by Ostrel.";
constexpr std::wstring_view SMTP_NOT_CONFIGURED
    = L"Ostrel cannot send Emails because you have not configured the required details in your preferences.";
// The SMTP settings live in the user's preferences, the password among them: never in a script.
constexpr std::wstring_view SMTP_SERVER = L"SMTP Server";
constexpr std::wstring_view SMTP_PORT = L"SMTP Port";
constexpr std::wstring_view SMTP_FROM = L"SMTP From Address";
constexpr std::wstring_view SMTP_DISPLAY_NAME = L"SMTP Display Name";
constexpr std::wstring_view SMTP_USER = L"SMTP User";
constexpr std::wstring_view SMTP_PASSWORD = L"SMTP Password";
constexpr int SMTP_DEFAULT_PORT = 25;

// "%H:%M %d %b %Y" with English month names whatever the locale: stylesheets read it.
std::wstring saveDateTime(std::time_t now)
{
    static constexpr std::array<const wchar_t*, 12> MONTHS { L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun", L"Jul",
        L"Aug", L"Sep", L"Oct", L"Nov", L"Dec" };
    std::tm local {};
    localtime_r(&now, &local);
    return format(L"%02d:%02d %02d %s %04d", local.tm_hour, local.tm_min, local.tm_mday,
        std::wstring(MONTHS.at(static_cast<std::size_t>(local.tm_mon))), local.tm_year + 1900);
}

// Removes the variables published for one write and puts the modified flag back, whatever way
// the write ends.
class PublishedVariables {
public:
    PublishedVariables(SaveHost* host, const std::filesystem::path& target)
        : m_host(host)
    {
        if (!m_host)
            return;
        m_wasModified = m_host->isModified();
        const std::wstring path = m_host->getPathName();
        m_host->defineVariable(std::wstring(SCRIPT_FILE_NAME), std::filesystem::path(path).filename().wstring());
        m_host->defineVariable(std::wstring(SAVE_FILE_NAME), target.wstring());
        m_host->defineVariable(std::wstring(SAVE_REL_FILE_NAME), target.filename().wstring());
        m_host->defineVariable(std::wstring(SAVE_DATE_TIME), saveDateTime(std::time(nullptr)));
    }
    PublishedVariables(const PublishedVariables&) = delete;
    PublishedVariables& operator=(const PublishedVariables&) = delete;
    ~PublishedVariables()
    {
        if (!m_host)
            return;
        m_host->removeVariable(std::wstring(SAVE_FILE_NAME));
        m_host->removeVariable(std::wstring(SAVE_DATE_TIME));
        m_host->removeVariable(std::wstring(SAVE_REL_FILE_NAME));
        m_host->setModifiedFlag(m_wasModified);
    }

private:
    SaveHost* m_host;
    bool m_wasModified = false;
};
} // namespace

SaveItem::SaveItem()
    : m_writerClass(DEFAULT_WRITER)
{
    propertyTable().declare();
}

SaveItem::SaveItem(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

EmailItem::EmailItem() { setSendType(SEND_EMAIL); }

const PropertyTable<SaveItem>& SaveItem::propertyTable()
{
    using P = ItemProperty<SaveItem>;
    static const P properties[] = {
        P(L"writerClass", &SaveItem::m_writerClass, DEFAULT_WRITER),
        P(L"fileName", &SaveItem::m_fileName, L""),
        P(L"variableExpression", &SaveItem::m_variableExpression, L""),
        P(L"styleSheet", &SaveItem::m_styleSheet, L"").since(FormatGate::DocumentVersion, STYLESHEET_VERSION),
        P(L"exportImages", &SaveItem::m_exportImages, false).since(FormatGate::Schema, 2),
        P(L"showSavedFile", &SaveItem::m_showSavedFile, false).since(FormatGate::Schema, 3),
        // Files before schema 4 always wrote the responses' content.
        P(L"includeResponseContent", &SaveItem::m_includeResponseContent, false)
            .since(FormatGate::Schema, 4)
            .olderFilesMean(true),
        P(L"sendType", &SaveItem::m_sendType, SEND_FILE).since(FormatGate::Schema, SEND_TYPE_SCHEMA),
        P(L"emailTo", &SaveItem::m_emailTo, L"").since(FormatGate::Schema, SEND_TYPE_SCHEMA),
        P(L"emailCC", &SaveItem::m_emailCC, L"").since(FormatGate::Schema, SEND_TYPE_SCHEMA),
        P(L"emailSubject", &SaveItem::m_emailSubject, L"").since(FormatGate::Schema, SEND_TYPE_SCHEMA),
        P(L"appendMode", &SaveItem::m_appendMode, false).since(FormatGate::Schema, 6),
        P(L"sendAsAttachment", &SaveItem::m_sendAsAttachment, false).since(FormatGate::Schema, 7),
        P(L"frameName", &SaveItem::m_frameName, L"").since(FormatGate::Schema, 8),
    };
    static const PropertyTable<SaveItem> table(L"SaveItem", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(SaveItem)

void SaveItem::serializePayload(CXArchive& archive, unsigned version)
{
    // Taken before the playable payload: the execution records it reads leave their own schema.
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    Playable::serializePayload(archive, version);
    // A file that predates sending keeps what the new object chose: an e-mail item still mails.
    const std::int32_t sendType = m_sendType;
    propertyTable().archive(*this, archive, format);
    if (!archive.isStoring() && !format.holds(FormatGate::Schema, SEND_TYPE_SCHEMA))
        m_sendType = sendType;
}

std::filesystem::path SaveItem::resolveTarget()
{
    ScriptDocument* document = getDocument();
    const std::filesystem::path expanded(document ? document->expandVariables(m_fileName) : m_fileName);
    if (expanded.is_absolute())
        return expanded.lexically_normal();
    // A relative name (also one a variable supplied) belongs beside the script, not in whatever
    // folder the program happened to start in.
    SaveHost* host = SaveHost::hostOf(document);
    const std::wstring script = host ? host->getPathName() : std::wstring();
    const std::filesystem::path folder
        = script.empty() ? std::filesystem::current_path() : std::filesystem::path(script).parent_path();
    return (folder / expanded).lexically_normal();
}

namespace {
// The temporary file a mail is written to and the image folder its export puts beside it: both
// go when the mail has gone (or failed), so that no copy of the captured screens stays behind.
struct MailScratch {
    explicit MailScratch(std::filesystem::path written)
        : file(std::move(written))
        , images(std::filesystem::path(file) += L"-images")
    {
        std::error_code error;
        imagesWereThere = std::filesystem::exists(images, error) || error;
    }
    MailScratch(const MailScratch&) = delete;
    MailScratch& operator=(const MailScratch&) = delete;
    ~MailScratch()
    {
        std::error_code error;
        if (!std::filesystem::remove(file, error))
            logWarn(SaveItem::log, L"Unable to remove temporary file %s used for sending email", file.wstring());
        // Only the folder this mail made: a folder of that name that was there before is not ours.
        if (!imagesWereThere && std::filesystem::remove_all(images, error) == static_cast<std::uintmax_t>(-1))
            logWarn(SaveItem::log, L"Unable to remove temporary folder %s used for sending email", images.wstring());
    }

    const std::filesystem::path file;
    const std::filesystem::path images;
    bool imagesWereThere = true;
};
} // namespace

bool SaveItem::execute()
{
    const std::unique_ptr<DocumentWriter> writer = DocumentWriters::create(toUtf8(m_writerClass));
    if (!writer) {
        warning(L"Unable to save: the format %s is not supported", m_writerClass);
        return true;
    }
    try {
        if (m_sendType != SEND_EMAIL) {
            writeTo(*writer, resolveTarget());
            return true;
        }
        // One private file, named with its extension from the start, removed after mailing.
        const MailScratch scratch(std::filesystem::path(
            MiscUtils::writeTempFile(std::string_view(), dynamic_cast<ReportWriter*>(writer.get()) ? L"html" : L"")));
        writeTo(*writer, scratch.file);
        sendEmail(scratch.file, *writer);
    } catch (const std::exception& e) {
        warning(L"Unable to save: %s", fromUtf8(e.what()));
    }
    return true;
}

void SaveItem::writeTo(DocumentWriter& writer, const std::filesystem::path& target)
{
    ScriptDocument* document = getDocument();
    if (!document)
        throw GenericException(std::wstring(L"The save item belongs to no document"));
    const PublishedVariables published(SaveHost::hostOf(document), target);
    auto* xmlExport = dynamic_cast<OstrelXmlWriter*>(&writer);
    auto* xmlArchive = dynamic_cast<XmlWriter*>(&writer);
    if (!m_includeResponseContent) {
        if (xmlExport)
            xmlExport->addExclusion(std::string(RESPONSE_CLASS_NAME));
        if (xmlArchive)
            xmlArchive->setFilter(std::make_shared<OnlyErrorResponsesFilter>());
    }
    if (auto* content = dynamic_cast<BrowserContentWriter*>(&writer))
        content->setFrameName(m_frameName);
    // A report shows the captured images where they are exported beside it.
    if (auto* report = dynamic_cast<ReportWriter*>(&writer); report && m_exportImages)
        report->setImageFolder(target.filename().wstring() + L"-images");
    const std::wstring stylesheet = (xmlExport || xmlArchive) ? m_styleSheet : std::wstring();
    const ExportMode mode = m_appendMode && m_sendType != SEND_EMAIL ? ExportMode::Append : ExportMode::Replace;
    if (!document->get<ExportableDocument>().exportDocument(writer, target.wstring(), stylesheet, mode))
        throw GenericException(L"Unable to write %s", target.wstring());
    if (m_exportImages)
        exportImages(target);
}

void SaveItem::exportImages(const std::filesystem::path& target)
{
    std::filesystem::path folder = target;
    folder += L"-images";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        logError(log, L"Unable to create required path: %s", folder.wstring());
    } else if (ScriptDocument* document = getDocument(); document && document->getScript()) {
        const auto walk = [&folder](const auto& self, ScriptItem& item) -> void {
            if (auto* image = dynamic_cast<FolderImage*>(&item)) {
                logInfo(log, L"Exporting image for capture %d", item.getId());
                image->saveToFolder(folder);
            }
            for (const auto& child : item.getSubItems())
                self(self, *child);
        };
        walk(walk, *document->getScript());
    }
    // The stylesheets' own images, so that the saved report shows them too; with no folder the
    // copy fails quietly, file by file.
    const std::filesystem::path images = std::filesystem::path(MiscUtils::getInstallDirectory()) / "xsl" / "images";
    for (auto it = std::filesystem::directory_iterator(images, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code copyError;
        if (it->is_regular_file(copyError))
            std::filesystem::copy_file(it->path(), folder / it->path().filename(),
                std::filesystem::copy_options::overwrite_existing, copyError);
    }
}

namespace {
// The script's captured images as PNG attachments of the mail, but for those the mailed HTML
// already shows inline (by the file names it embedded): a reader would otherwise get each twice.
void attachImages(ScriptDocument* document, smtp::MailMessage& message, const std::set<std::string>& shownInline)
{
    if (!document || !document->getScript())
        return;
    const auto walk = [&message, &shownInline](const auto& self, ScriptItem& item) -> void {
        if (auto* image = dynamic_cast<FolderImage*>(&item))
            if (std::optional<FolderImage::NamedImage> named = image->namedImage();
                named && !shownInline.contains(named->fileName))
                message.addAttachment({ named->fileName, named->fileName, "image/png", std::move(named->png) });
        for (const auto& child : item.getSubItems())
            self(self, *child);
    };
    walk(walk, *document->getScript());
}
} // namespace

void SaveItem::sendEmail(const std::filesystem::path& file, DocumentWriter& writer)
{
    try {
        ScriptDocument* document = getDocument();
        const auto expand = [document](const std::wstring& text) {
            return toUtf8(document ? document->expandVariables(text) : text);
        };
        smtp::MailMessage message;
        message.addMultipleRecipients(expand(m_emailTo), smtp::RecipientType::To);
        m_emailCC = trimmed(m_emailCC);
        if (!m_emailCC.empty())
            message.addMultipleRecipients(expand(m_emailCC), smtp::RecipientType::Cc);
        message.subject = expand(m_emailSubject);
        logInfo(log, L"Sending email to %d recipients", static_cast<long>(message.countRecipients()));

        std::string content;
        MiscUtils::readFile(file.wstring(), content);
        std::set<std::string> shownInline;
        if (m_sendAsAttachment) {
            std::wstring title = std::filesystem::path(
                SaveHost::hostOf(document) ? SaveHost::hostOf(document)->getPathName() : std::wstring())
                                     .filename()
                                     .wstring();
            if (const std::size_t dot = title.rfind(L'.'); dot != std::wstring::npos && dot > 0)
                title.erase(dot);
            const std::string name
                = toUtf8((title.empty() ? std::wstring(L"ostrel") : title) + L"." + writer.getExtension());
            message.addAttachment({ name, name, "application/octet-stream", std::move(content) });
            message.setBody(toUtf8(ATTACHMENT_BODY));
        } else if (dynamic_cast<ReportWriter*>(&writer) || dynamic_cast<BrowserContentWriter*>(&writer)) {
            HtmlMail html = MailComposer::composeHtml(content, file.parent_path(), log);
            for (const std::string& source : html.embedded)
                shownInline.insert(std::filesystem::path(source).filename().string());
            message.contentType = html.contentType;
            message.setBody(std::move(html.body));
        } else {
            message.setBody(std::move(content));
        }

        if (m_exportImages)
            attachImages(document, message, shownInline);

        PreferenceSource* preferences = document ? document->getPreferences() : nullptr;
        const auto preference = [preferences](std::wstring_view name) {
            return preferences ? trimmed(preferences->getString(name)) : std::wstring();
        };
        const std::wstring server = preference(SMTP_SERVER);
        const std::wstring from = preference(SMTP_FROM);
        const std::wstring displayName = preference(SMTP_DISPLAY_NAME);
        if (server.empty() || from.empty() || displayName.empty()) {
            warning(std::wstring(SMTP_NOT_CONFIGURED));
            return;
        }
        message.from = { expand(displayName), expand(from) };
        // "host", "host:port" or "[v6]:port"; without a port in it the one of "SMTP Port", else 25.
        const std::optional<smtp::SmtpServerAddress> address
            = smtp::parseSmtpServerAddress(toUtf8(server), preferences->getInt(SMTP_PORT, SMTP_DEFAULT_PORT));
        if (!address)
            throw smtp::SmtpError(smtp::SmtpError::Kind::Transport,
                "The SMTP server \"" + toUtf8(server) + "\" is not a host name or address with an optional port");
        smtp::SmtpSettings settings;
        settings.host = address->host;
        settings.port = address->port;
        settings.user = toUtf8(preference(SMTP_USER));
        settings.password = toUtf8(preferences->getString(SMTP_PASSWORD));
        settings.timeoutMs = smtp::SmtpClient::timeoutFromEnvironment();
        smtp::SmtpClient(settings).send(message);
        logInfo(log, L"SMTP Send succeeded");
    } catch (const std::exception& e) {
        logError(log, L"Error occurred while sending email: %s", fromUtf8(e.what()));
        warning(L"Error occurred while sending email: %s", fromUtf8(e.what()));
    }
}

} // namespace ostrel
