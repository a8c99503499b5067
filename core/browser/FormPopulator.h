#pragma once
// Fills a form of the current page from its FormValue children, or clears it, and optionally
// submits it (then waits for the page that loads). The form is found by name (exactly, or as a
// regular expression) or by its position among the page's forms, counted through the top
// document and then into its frames; "<Anonymous>" stands for the fields that belong to no form.

#include "core/browser/BrowserHandles.h"
#include "core/engine/Playable.h"

#include <optional>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class FormValue;

// Where a form was found: the frame and its position in that frame's document.forms.
struct FormLocation {
    FrameId frame;
    std::int32_t position = 0;
    std::wstring name;
};

class FormPopulator : public Playable {
    OSTREL_DECLARE_SERIAL(FormPopulator)
public:
    static constexpr std::uint32_t SCHEMA = 7;
    static constexpr std::int32_t ACTION_POPULATE = 0;
    static constexpr std::int32_t ACTION_CLEAR = 1;
    static const wchar_t* const ANONYMOUS; // "<Anonymous>"

    FormPopulator();
    explicit FormPopulator(ScriptDocument* document);
    ~FormPopulator() override;

    [[nodiscard]] const std::wstring& getFormName() const { return m_formName; }
    void setFormName(const std::wstring& name) { m_formName = name; }
    [[nodiscard]] const std::wstring& getFormIndex() const { return m_formIndex; }
    void setFormIndex(const std::wstring& index) { m_formIndex = index; }
    void setFormIndex(int index) { m_formIndex = std::to_wstring(index); }
    [[nodiscard]] bool getSubmit() const { return m_submit; }
    void setSubmit(bool submit) { m_submit = submit; }
    [[nodiscard]] std::int32_t getActionType() const { return m_actionType; }
    void setActionType(std::int32_t action) { m_actionType = action; }
    [[nodiscard]] bool getIgnoreHiddenFields() const { return m_ignoreHiddenFields; }
    void setIgnoreHiddenFields(bool ignore) { m_ignoreHiddenFields = ignore; }
    [[nodiscard]] bool getUseRegex() const { return m_useRegex; }
    void setUseRegex(bool useRegex) { m_useRegex = useRegex; }

    [[nodiscard]] bool isAnonymous() const { return m_formName == ANONYMOUS; }
    [[nodiscard]] FormValue* findFormValue(const std::wstring& name) const;
    [[nodiscard]] std::vector<FormValue*> getFormValues() const;
    // Whether a new capture continues this populator (recording): same form name, else same
    // index, else the same names of the first three values.
    [[nodiscard]] bool isSameForm(const FormPopulator* other) const;

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override;
    void onNavigationComplete(std::shared_ptr<PlayedBrowse> context) override;

    // The form this populator names in the browser's page, or none (after a warning saying why).
    [[nodiscard]] std::optional<FormLocation> findForm(Browser& browser);

    // The item's XML, then FormName, FormIndex and Submit (1 or 0).
    [[nodiscard]] std::wstring toXml() const override;
    [[nodiscard]] static const PropertyTable<FormPopulator>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void serializeFormIndex(CXArchive& archive, const ArchivedFormat& archived);
    void populateValue(Browser& browser, const FormLocation& form, FormValue& value);
    void clearValue(Browser& browser, const FormLocation& form, FormValue& value);
    void populateAnonymous(Browser& browser);

    bool m_useRegex = false;
    bool m_ignoreHiddenFields = true;
    std::wstring m_formIndex = L"0";
    bool m_submit = false;
    std::int32_t m_actionType = ACTION_POPULATE;
    std::wstring m_formName;
};

} // namespace ostrel
