#include "app/shell/ScriptSearch.h"

#include "app/items/save/SaveHost.h"
#include "app/shell/PlayCommands.h"
#include "app/tree/RestoreUndo.h"
#include "core/model/ScriptDocument.h"
#include "base/NumberScan.h"
#include "base/Text.h"
#include "core/engine/Playable.h"
#include "core/engine/Step.h"
#include "core/model/ScriptIterator.h"

#include <boost/regex.hpp>

#include <vector>

namespace ostrel {

namespace {

// Every occurrence of `text` (not empty) replaced, left to right, without looking at what was put in.
std::wstring replaceAll(std::wstring value, const std::wstring& text, const std::wstring& replacement)
{
    for (std::size_t at = value.find(text); at != std::wstring::npos; at = value.find(text, at + replacement.size()))
        value.replace(at, text.size(), replacement);
    return value;
}

// Whether the tester may change the item here: not part of a step a template gives, and not
// loaded from a source of its own (both would be overwritten on the next load).
bool isEditable(ScriptItem& item)
{
    if (PlayCommands::findInheritedParentStep(&item))
        return false;
    if (const auto* step = dynamic_cast<const Step*>(&item); step && step->getIsInherited())
        return false;
    return item.getExternalSource().empty();
}

// The property tables scanned for an item: its own class's, then the playable one's.
std::vector<PropertyMap> tablesOf(const ScriptItem& item)
{
    std::vector<PropertyMap> tables { item.getProperties() };
    if (dynamic_cast<const Playable*>(&item))
        tables.push_back(PropertySource::getProperties(Playable::s_runtimeClass));
    return tables;
}

ScriptSearch::Result only(ScriptSearch::Outcome outcome)
{
    ScriptSearch::Result result;
    result.outcome = outcome;
    return result;
}

} // namespace

ScriptSearch::ScriptSearch(ScriptDocument& document, SaveHost& saving)
    : m_document(document)
    , m_saving(saving)
{
}

ScriptSearch::Result ScriptSearch::run(const Query& query, Mode mode)
{
    if (query.text.empty())
        return only(Outcome::EmptyText);
    // Compiled before anything changes, so that an invalid mask leaves the place where it was.
    const boost::wregex mask(query.mask, boost::regex::perl);
    if (mode == Mode::Find)
        m_replaced = {};
    bool resumed = false;
    Result result = runPass(query, mask, mode, resumed);
    if (result.outcome == Outcome::NotFound && resumed)
        result = runPass(query, mask, mode, resumed);
    if (result.outcome == Outcome::NotFound)
        result.status = format(NOT_FOUND, query.text);
    return result;
}

ScriptSearch::Result ScriptSearch::runPass(const Query& query, const boost::wregex& mask, Mode mode, bool& resumed)
{
    const auto scanned = scanInteger(query.text);
    const long wantedId = scanned ? static_cast<long>(scanned->value) : 0;
    const bool idMatches = wantedId != 0 && boost::regex_match(std::wstring(L"id"), mask);

    ScriptItem* root = m_document.getScript();
    ScriptIterator cursor(root);
    resumed = false;
    if (m_resumeItemId != 0) {
        if (ScriptItem* at = root->find(m_resumeItemId))
            static_cast<void>(cursor.seek(at));
        resumed = true;
        // The item found last is looked at again: Replace works on what the tester was shown.
        if (mode == Mode::Replace)
            cursor.reverse();
    } else if (mode == Mode::Replace && m_foundLastId != 0) {
        if (ScriptItem* at = root->find(m_foundLastId))
            static_cast<void>(cursor.seek(at));
        resumed = true;
    }
    m_foundLastId = 0;

    const auto finish = [&](Result result) {
        const bool atEnd = cursor.getFinished();
        m_resumeItemId = atEnd ? 0 : cursor.current()->getId();
        m_foundLastId = atEnd ? result.item->getId() : 0;
        return result;
    };

    while (!cursor.getFinished()) {
        ScriptItem* item = cursor.current();
        const std::vector<PropertyMap> tables = tablesOf(*item);
        cursor.forward();
        const bool editable = isEditable(*item);
        for (const PropertyMap& table : tables) {
            for (const auto& [name, info] : table) {
                if (!editable || !boost::regex_match(name, mask))
                    continue;
                const std::wstring value = item->getProperty(name);
                if (value.find(query.text) == std::wstring::npos)
                    continue;
                Result result { Outcome::Found, item, name, value, value, {} };
                if (mode == Mode::Replace) {
                    // What was replaced in this item already is not replaced again, so that a
                    // replacement holding the text moves on rather than growing the value.
                    if (m_replaced.itemId == item->getId() && m_replaced.names.contains(name))
                        continue;
                    result.newValue = replaceAll(value, query.text, query.replacement);
                    auto undo = std::make_shared<RestoreUndo>(item, Undo::Chained::No);
                    // A property that refuses the value (such as the read-only item type) is no
                    // replacement: no undo record, and the search goes on to the next one.
                    if (!item->setProperty(name, result.newValue))
                        continue;
                    m_document.addUndo(std::move(undo));
                    m_saving.setModifiedFlag(true);
                    if (m_replaced.itemId != item->getId())
                        m_replaced = { item->getId(), {} };
                    m_replaced.names.insert(name);
                }
                result.status = format(
                    FOUND_IN_PROPERTY, mode == Mode::Replace ? REPLACED : FOUND, query.text, item->getId(), name);
                return finish(std::move(result));
            }
            if (idMatches && item->getId() == wantedId)
                return finish({ Outcome::FoundById, item, {}, {}, {}, format(FOUND_ITEM, item->getId()) });
        }
    }
    m_resumeItemId = 0;
    return only(Outcome::NotFound);
}

} // namespace ostrel
