#pragma once
// The docked summary page: the summary of an item (the script's root until the script tree
// selects others) as XML, turned into HTML by the summary stylesheet. A stylesheet that cannot be
// loaded is reported once, until the stylesheets are reloaded.

#include <QTextBrowser>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class HandlerFactory;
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

    // The anchor of the page's "editDescription" element: a click on it opens the documentation
    // editor of the item shown, through its handler in the script tree the factory serves.
    static constexpr std::string_view EDIT_DESCRIPTION = "editDescription";
    void setHandlerFactory(std::function<HandlerFactory*()> factory) { m_handlerFactory = std::move(factory); }
    // The item shown last (0: none).
    [[nodiscard]] long shownItemId() const { return m_shownId; }
    // A click on a link of the page: the description editor for "#editDescription", nothing else.
    void onLinkClicked(const QUrl& link);

private:
    std::filesystem::path m_stylesheetPath;
    std::wstring m_lastXml;
    bool m_failureReported = false;
    long m_shownId = 0;
    std::function<HandlerFactory*()> m_handlerFactory;
    struct Loaded;
    std::unique_ptr<Loaded> m_loaded;
};

} // namespace ostrel
