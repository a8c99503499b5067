#pragma once
// The docked summary page: the summary of an item (the script's root until the script tree
// selects others) as XML, turned into HTML by the summary stylesheet. A stylesheet that cannot be
// loaded is reported once, until the stylesheets are reloaded.

#include <QTextBrowser>

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel {

class ScriptItem;

class SummaryView : public QTextBrowser {
    Q_OBJECT
public:
    explicit SummaryView(QWidget* parent = nullptr);
    ~SummaryView() override;

    // The contract with the stylesheet: <summaryview> with the name, description, id, the
    // summary counters and the references. The description goes in only when asked for; every text is
    // escaped (a name holding "]]>" or "<" cannot break the document).
    [[nodiscard]] static std::wstring buildXml(ScriptItem& item, bool withDescriptions);

    // The name an item shows: a step's name, else the documented item name.
    [[nodiscard]] static std::wstring itemName(ScriptItem& item);

    void setStylesheet(std::filesystem::path path);
    void setStylesheetIfChanged(const std::filesystem::path& path);
    // Forgets the loaded stylesheet (and the report of its failure): the next show reads it anew.
    void reloadStylesheet();
    // Renders the item; identical XML is not rendered again.
    void showItem(ScriptItem& item, bool withDescriptions);

    [[nodiscard]] const std::wstring& lastXml() const { return m_lastXml; }

private:
    std::filesystem::path m_stylesheetPath;
    std::wstring m_lastXml;
    bool m_failureReported = false;
    struct Loaded;
    std::unique_ptr<Loaded> m_loaded;
};

} // namespace ostrel
