#pragma once
// The docked summary page: the summary of an item (the script's root until the script tree
// selects others) as XML, turned into HTML by the summary stylesheet. A stylesheet that cannot be
// loaded is reported once, until the stylesheets are reloaded.
//
// The view keeps the item it is to show (the current item) apart from the item it showed last:
// the tree's selection makes a summarizable item current, a new or opened script makes its root
// current again, and each refresh shows the current item as it is now.

#include <QTextBrowser>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class HandlerFactory;
class Persistent;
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
    // A view update of the document: the tree's selection of a summarizable item makes it the
    // current item; a script opened, made anew or reset makes its root current; an edited
    // documentation has the page rebuilt; reloaded stylesheets are read anew.
    void onUpdate(long hint, Persistent* object);
    // Shows the current item of the script under `root` (the root itself when none is current or
    // the current item is gone).
    void refresh(ScriptItem& root, bool withDescriptions);
    // The item the next refresh shows (0: the root).
    [[nodiscard]] long currentItemId() const { return m_currentId; }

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
    long m_currentId = 0;
    std::function<HandlerFactory*()> m_handlerFactory;
    struct Loaded;
    std::unique_ptr<Loaded> m_loaded;
};

} // namespace ostrel
