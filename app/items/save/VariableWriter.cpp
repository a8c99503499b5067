/*
 * Finds the save item now playing by going from the document to its script engine, and appends
 * that item's expanded expression to the output. The writer holds no settings of its own, so it
 * depends on being called during the item's play.
 */
#include "app/items/save/VariableWriter.h"

#include "app/items/save/SaveItem.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ExportSource.h"
#include "core/model/ScriptDocument.h"
#include "core/report/DocumentWriters.h"
#include "core/engine/PlayDocument.h"

namespace ostrel {

log4cpp::Category& VariableWriter::log = logCategory("VariableWriter");

namespace {
// Registers the factory during static initialization; the variable exists only to run that call.
[[maybe_unused]] const bool s_variableWriterRegistered = DocumentWriters::add(
    VariableWriter::CLASS_NAME, []() -> std::unique_ptr<DocumentWriter> { return std::make_unique<VariableWriter>(); });

constexpr std::wstring_view OTHER_ITEM_PLAYING
    = L"VariableWriter exected while different play item (id=%d) in execution";
} // namespace

void VariableWriter::write(ExportSource& source, std::string& output)
{
    ScriptDocument* document = source.getDocument();
    ScriptEngine* engine = document ? playDocumentOf(*document).getScriptEngine() : nullptr;
    Playable* playing = engine ? engine->getCurrentPlayingItem() : nullptr;
    // The cast of a null pointer is null, so this one test covers a missing document, engine or
    // playing item as well as an item of another type.
    auto* saveItem = dynamic_cast<SaveItem*>(playing);
    if (!saveItem) {
        if (playing) {
            logWarn(log, OTHER_ITEM_PLAYING, playing->getId());
        } else { // no id to name
            std::wstring text(OTHER_ITEM_PLAYING);
            text.erase(text.find(L"%d"), 2);
            logWarn(log, L"%s", text);
        }
        return;
    }
    // A save item was found through the document, so document cannot be null here.
    output += toUtf8(document->expandVariables(saveItem->getVariableExpression()));
}

} // namespace ostrel
