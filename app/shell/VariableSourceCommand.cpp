/*
 * Binds the script's variables to the columns of an ODBC table, and later lets the user change
 * that binding's settings. Attaching runs a loop of prompts around a source held locally, and
 * hands it to the document only after the settings are accepted. The ODBC and general exceptions
 * those steps throw are caught in one place and turned into a log entry, a message and a false
 * result. Editing works directly on the attached source, so it relies on a snapshot of the
 * conversions to undo a cancelled dialog.
 */
#include "app/shell/VariableSourceCommand.h"

#include "app/items/variables/DataSourceCatalog.h"
#include "app/items/variables/ODBCDataSource.h"
#include "app/items/variables/OdbcLogin.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/OstrelDoc.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/Variable.h"
#include "platform/odbc/OdbcConnection.h"

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

namespace ostrel {

log4cpp::Category& VariableSourceCommand::log = logCategory("VariableSourceCommand");

namespace {

using Conversions = std::vector<std::pair<std::wstring, std::uint32_t>>;

// Pairs each column with its conversion in the order the source lists them, so two snapshots are
// equal only when names, order and types all agree.
Conversions conversionsOf(const ODBCDataSource& source)
{
    std::vector<std::wstring> columns;
    source.getColumnNames(columns);
    Conversions conversions;
    for (std::wstring& column : columns) {
        // Read before the name is moved away below; within one call the order of the two arguments
        // would not be guaranteed.
        const std::uint32_t type = source.getConversion(column);
        conversions.emplace_back(std::move(column), type);
    }
    return conversions;
}

void show(const std::wstring& text, unsigned long style) { static_cast<void>(MiscUtils::showMessage(text, style)); }

} // namespace

VariableSourceCommand::VariableSourceCommand(COstrelDoc& document, Prompts prompts)
    : m_document(document)
    , m_prompts(std::move(prompts))
{
}

bool VariableSourceCommand::attach()
{
    try {
        // Database errors show the database's own text; a GenericException puts its detail in the
        // log only and shows a fixed text. Exceptions of other types pass through to the caller.
        return chooseLoadAndBind();
    } catch (const odbc::OdbcError& error) {
        logError(log, L"%s", error.getMessage());
        std::cout << "Received error [" << toUtf8(error.getMessage()) << "]" << std::endl;
        show(format(ODBC_ERROR, error.getMessage()), MessageStyle::OK | MessageStyle::ICON_ERROR);
    } catch (const GenericException& error) {
        logError(log, L"%s", error.getMessage());
        show(std::wstring(OPEN_ERROR), MessageStyle::OK | MessageStyle::ICON_ERROR);
    }
    return false;
}

bool VariableSourceCommand::chooseLoadAndBind()
{
    // A pass is repeated only when the table yielded no columns: the user is then back at the
    // source chooser, where cancelling ends the command.
    for (;;) {
        const std::optional<std::wstring> name = m_prompts.chooseDataSource();
        if (!name)
            return false;
        // A login the source lacks is asked for once, here: the table list and the load use it.
        std::wstring failure;
        const std::optional<std::wstring> completed
            = OdbcLogin::complete(DataSourceCatalog::connectStringOf(*name), failure);
        if (!completed) {
            show(format(ODBC_ERROR, failure), MessageStyle::OK | MessageStyle::ICON_ERROR);
            return false;
        }
        const std::wstring& connectString = *completed;
        const std::optional<std::wstring> table = m_prompts.chooseTable(connectString);
        if (!table)
            return false;
        // The source connects as it is made: a database that cannot be reached ends the command.
        {
            // The connection closes at the end of this block, before the source is built. It needs
            // a name: without one, the statement would declare a variable called connectString.
            odbc::Connection reached(connectString);
        }
        // Until OK the new source stays apart: the attached one, if any, is kept on every way out.
        auto source = std::make_unique<ODBCDataSource>(connectString, ODBCDataSource::quotedIdentifier(*table));
        source->setDocument(&m_document);
        static_cast<void>(source->load(L"")); // a failure was shown, and leaves no columns
        std::vector<std::wstring> columns;
        source->getColumnNames(columns);
        // With columns id and city and a script that has only id, city triggers the notice. With
        // no columns the test is false, so only the warning below appears.
        if (std::any_of(columns.begin(), columns.end(),
                [this](const std::wstring& column) { return m_document.getVariable(column) == nullptr; }))
            show(std::wstring(VARIABLES_ADDED), MessageStyle::OK | MessageStyle::ICON_INFORMATION);
        if (columns.empty()) {
            show(std::wstring(NO_VARIABLES), MessageStyle::OK | MessageStyle::ICON_WARNING);
            continue;
        }
        // No variable has been defined or redirected yet, so Cancel only has to let the local
        // source be destroyed.
        if (!m_prompts.editSettings(*source))
            return false;
        for (const std::wstring& column : columns) {
            if (const std::shared_ptr<Variable> variable = m_document.getVariable(column))
                variable->setDataSourceId(Variable::NO_DATASOURCE_ID); // reads from the attached source
            else
                static_cast<void>(m_document.defineVariable(column, L""));
        }
        // Ownership passes to the document here, so source must not be used afterwards. The views
        // are refreshed last, when variables and source are both in place.
        m_document.dataSources().setOdbc(std::move(source));
        m_document.setModifiedFlag(true);
        m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
        return true;
    }
}

bool VariableSourceCommand::editSettings()
{
    // The cast gives null both when nothing is attached and when the attached source is of another
    // class; either way no dialog is shown.
    auto* source = dynamic_cast<ODBCDataSource*>(m_document.dataSources().getOdbc());
    if (!source)
        return false;
    const Conversions before = conversionsOf(*source);
    if (!m_prompts.editSettings(*source)) {
        // The dialog converts as the user clicks: Cancel must take that back.
        for (const auto& [column, type] : before)
            source->setConversion(column, type);
        return false;
    }
    // Only the end states are compared, so OK after no change, or after a change that was taken
    // back, does not mark the document.
    if (conversionsOf(*source) != before)
        m_document.setModifiedFlag(true);
    return true;
}

} // namespace ostrel
