#include "app/loadtest/SessionScript.h"

#include "app/shell/DocumentFile.h"
#include "app/shell/DocumentVariables.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/model/NoResponsesFilter.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIdManager.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"
#include "core/model/Variable.h"

#include <functional>

namespace ostrel {

std::shared_ptr<const SessionScript> SessionScript::capture(ScriptDocument* main)
{
    auto script = std::make_shared<SessionScript>();
    if (!main) {
        script->mainItemIds = std::make_shared<const std::set<long>>();
        return script;
    }
    if (const auto* variables = main->find<DocumentVariables>(); variables && variables->builtIns())
        for (const auto& [name, variable] : *variables->builtIns())
            script->builtIns[name] = std::make_shared<Variable>(*variable);
    std::set<long> mainItemIds;
    if (ScriptItem* root = main->getScript()) {
        const std::function<void(ScriptItem&)> collect = [&](ScriptItem& item) {
            if (dynamic_cast<Summarizable*>(&item))
                mainItemIds.insert(item.getId());
            for (const auto& child : item.getSubItems())
                collect(*child);
        };
        collect(*root);
    }
    script->mainItemIds = std::make_shared<const std::set<long>>(std::move(mainItemIds));
    if (DocumentFile* file = main->find<DocumentFile>()) {
        script->mainPath = main->getPathName();
        // A main document that records no responses (the console's) takes no copies: the copy
        // follows it, or its queued results would pile up for the whole run.
        script->recordResponses = main->getResponseRecordingPolicy() != nullptr;
        // The body's next id is written as a save writes it, which takes an id; a copy is no
        // save. Taken, the main document's ids would count up with every start, and each private
        // copy's first new item would take an id that high, every item cache growing its table
        // to it.
        ScriptIdManager& ids = main->getIdManager();
        const long nextId = ids.peekNextId();
        CByteArrayStream stream(script->image);
        CXArchive archive(stream, ArchiveMode::Store);
        archive.setDocument(main);
        // Recorded responses stay out of the image: sessions record their own.
        archive.setFilter(std::make_shared<NoResponsesFilter>());
        file->serializeDocumentBody(archive);
        archive.close();
        if (ids.peekNextId() == nextId + 1)
            ids.reset(nextId);
    }
    return script;
}

} // namespace ostrel
