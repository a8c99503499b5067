#pragma once
// The document's data-source commands that need the user: attaching an ODBC table to the whole
// script, so that every variable named like one of its columns draws its values from it, and
// the column settings of the attached source. Windowless: the dialogs come in as prompts, so the
// program's menus and tests drive the same steps. Runs on the document's thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class COstrelDoc;
class ODBCDataSource;

class VariableSourceCommand {
public:
    static constexpr std::wstring_view VARIABLES_ADDED
        = L"Some variables in the data source were not found in your script.  If you proceed, \n\r these variables "
          L"will be added to your script.";
    static constexpr std::wstring_view NO_VARIABLES
        = L"No variables were found in the data source/table combination that you selected.";
    static constexpr std::wstring_view ODBC_ERROR = L"ODBC error occurred: %s";
    static constexpr std::wstring_view OPEN_ERROR = L"An error occured opening the data source.  Please check that it "
                                                    L"is a valid data source and is not open elsewhere on your "
                                                    L"computer. ";

    struct Prompts {
        // The data source name chosen; nothing when cancelled.
        std::function<std::optional<std::wstring>()> chooseDataSource;
        // The table chosen of the source the connect string reaches ("" when none was selected);
        // nothing when cancelled.
        std::function<std::optional<std::wstring>(const std::wstring& connectString)> chooseTable;
        // Shows the source's columns and values and lets the user set their conversions; true
        // on OK.
        std::function<bool(ODBCDataSource& source)> editSettings;
    };

    // `document` must outlive the command.
    VariableSourceCommand(COstrelDoc& document, Prompts prompts);

    // Chooser, table, load, settings; on OK the source replaces the attached one and its columns
    // become variables (existing ones now read from it). Whatever ends the command early leaves
    // the document as it was. True when a source was attached.
    bool attach();
    // The settings of the attached source: changed conversions mark the document modified, and
    // Cancel puts them back. True on OK.
    bool editSettings();

    static log4cpp::Category& log;

private:
    // The steps of attach, which throws what the database reports.
    bool chooseLoadAndBind();

    COstrelDoc& m_document;
    Prompts m_prompts;
};

} // namespace ostrel
