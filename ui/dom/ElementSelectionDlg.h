#pragma once
// "Choose Elements to Show": which tags a node of the DOM inspector shows below it. The list
// offers the same tag names every time, ticked when the filter holds them; OK makes the filter
// exactly the ticked names. "Save as Default" keeps the ticked names as the default filter of the
// settings, "Reset Default" the built-in default. GUI thread only.

#include <QDialog>

#include <set>
#include <span>
#include <string>
#include <string_view>

class QListWidget;

namespace ostrel {

namespace settings {
class Settings;
}

class CElementSelectionDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr std::wstring_view CAPTION = L"Choose Elements to Show";
    // The settings' value of the default filter: tag names joined by ",", or "/" for the built-in one.
    static constexpr std::wstring_view DOM_FILTER = L"DOM Filter";

    // `filter` and `settings` must outlive the dialog; the filter changes only on OK.
    CElementSelectionDialog(std::set<std::wstring>& filter, settings::Settings& settings, QWidget* parent = nullptr);

    [[nodiscard]] QListWidget& list() const { return *m_list; }

    void saveAsDefault();
    void resetDefault();
    void accept() override;

private:
    std::set<std::wstring>& m_filter;
    settings::Settings& m_settings;
    QListWidget* m_list = nullptr;
};

} // namespace ostrel
