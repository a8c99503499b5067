#pragma once
// Writes something from the running script to a file, or mails it: the script in one of the
// writers' formats (binary script, XML archive, XML export, JMeter plan, HTML reports, response
// times, timing report) or the page the browser shows. The writer is created at play time from
// the registered writers by its class name. During the write the item publishes the file's name
// and the time as variables ("ostrel.saveItemFileName" ...), so file names and stylesheets can
// use them.

#include "core/engine/Playable.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace ostrel {

class DocumentWriter;

class SaveItem : public Playable {
    OSTREL_DECLARE_SERIAL(SaveItem)
public:
    static constexpr std::int32_t SEND_FILE = 0;
    static constexpr std::int32_t SEND_EMAIL = 1;

    // Taken from the toolbox or a file: saves variables until another writer is chosen.
    SaveItem();
    // For the document's report commands, which set the writer class themselves.
    explicit SaveItem(ScriptDocument* document);

    [[nodiscard]] const std::wstring& getFrameName() const { return m_frameName; }
    void setFrameName(const std::wstring& name) { m_frameName = name; }
    [[nodiscard]] const bool& getSendAsAttachment() const { return m_sendAsAttachment; }
    void setSendAsAttachment(const bool& attach) { m_sendAsAttachment = attach; }
    [[nodiscard]] const bool& getAppendMode() const { return m_appendMode; }
    void setAppendMode(const bool& append) { m_appendMode = append; }
    [[nodiscard]] const std::int32_t& getSendType() const { return m_sendType; }
    void setSendType(const std::int32_t& type) { m_sendType = type; }
    [[nodiscard]] const std::wstring& getEmailSubject() const { return m_emailSubject; }
    void setEmailSubject(const std::wstring& subject) { m_emailSubject = subject; }
    [[nodiscard]] const std::wstring& getEmailCC() const { return m_emailCC; }
    void setEmailCC(const std::wstring& cc) { m_emailCC = cc; }
    [[nodiscard]] const std::wstring& getEmailTo() const { return m_emailTo; }
    void setEmailTo(const std::wstring& to) { m_emailTo = to; }
    [[nodiscard]] const bool& getIncludeResponseContent() const { return m_includeResponseContent; }
    void setIncludeResponseContent(const bool& include) { m_includeResponseContent = include; }
    [[nodiscard]] const std::wstring& getFileName() const { return m_fileName; }
    void setFileName(const std::wstring& name) { m_fileName = name; }
    [[nodiscard]] const std::wstring& getWriterClass() const { return m_writerClass; }
    void setWriterClass(const std::wstring& name) { m_writerClass = name; }
    [[nodiscard]] const std::wstring& getStyleSheet() const { return m_styleSheet; }
    void setStyleSheet(const std::wstring& path) { m_styleSheet = path; }
    [[nodiscard]] const std::wstring& getVariableExpression() const { return m_variableExpression; }
    void setVariableExpression(const std::wstring& expression) { m_variableExpression = expression; }
    [[nodiscard]] const bool& getExportImages() const { return m_exportImages; }
    void setExportImages(const bool& exportImages) { m_exportImages = exportImages; }
    [[nodiscard]] const bool& getShowSavedFile() const { return m_showSavedFile; }
    void setShowSavedFile(const bool& show) { m_showSavedFile = show; }

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    // Writes (and mails) at once; failures become warnings on the item, which always finishes.
    bool execute() override;

    // The file a play writes: the expanded file name, relative names against the script's folder.
    [[nodiscard]] std::filesystem::path resolveTarget();
    // Mails the written file; reports through the log only, never throws.
    void sendEmail(const std::filesystem::path& file, DocumentWriter& writer);

    static log4cpp::Category& log;

    // The save settings, in stored order.
    [[nodiscard]] static const PropertyTable<SaveItem>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void writeTo(DocumentWriter& writer, const std::filesystem::path& target);
    // Writes every captured image of the script into "<target>-images", with the stylesheets'
    // images beside them.
    void exportImages(const std::filesystem::path& target);

    std::wstring m_frameName;
    bool m_sendAsAttachment = false;
    bool m_appendMode = false;
    std::int32_t m_sendType = SEND_FILE;
    std::wstring m_emailSubject;
    std::wstring m_emailCC;
    std::wstring m_emailTo;
    bool m_includeResponseContent = false;
    std::wstring m_fileName;
    std::wstring m_writerClass;
    std::wstring m_styleSheet;
    std::wstring m_variableExpression;
    bool m_exportImages = false;
    bool m_showSavedFile = false;
};

// The same item with sending by e-mail as its initial choice.
class EmailItem : public SaveItem {
    OSTREL_DECLARE_SERIAL(EmailItem)
public:
    EmailItem();
};

} // namespace ostrel
