#include "app/loadtest/SessionScript.h"

#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/DocumentVariables.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/TreeWalk.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/model/NoResponsesFilter.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIdManager.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"
#include "core/model/Variable.h"
#include "base/Text.h"
#include "base/Utf.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>
#include <vector>

namespace ostrel {

namespace {

// Whether the bytes hold the text in one of the forms an image stores text in: counted UTF-16
// (little-endian, at any offset: the binary form has no padding) and the raw bytes of a body,
// taken as UTF-8.
bool imageHolds(const std::vector<std::uint8_t>& image, const std::wstring& text)
{
    // Bytes against bytes: a pattern of chars would compare those above 0x7F as negative.
    const auto holds = [&image](const std::vector<std::uint8_t>& bytes) {
        if (bytes.empty())
            return false;
        const std::boyer_moore_horspool_searcher searcher(bytes.begin(), bytes.end());
        return std::search(image.begin(), image.end(), searcher) != image.end();
    };
    std::vector<std::uint8_t> utf16;
    for (const char16_t unit : toUtf16(text)) {
        utf16.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        utf16.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    const std::string utf8 = toUtf8(text);
    return holds(utf16) || holds(std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
}

// Whether a session's play of the script may read any of the built-in variables. It may unless
// every item plays from its own fields, nothing outside the image gives a variable its value
// (a data source, or an automatic variable of the document's, whose values come from pages and
// are expanded in turn), and no built-in's name is in the image: there is no other way to them.
bool mayReadBuiltIns(ScriptDocument& main, const DocumentVariables& variables, const std::vector<std::uint8_t>& image)
{
    if (image.empty())
        return true;
    if (auto* document = dynamic_cast<COstrelDoc*>(&main); !document || !document->dataSources().map().empty())
        return true;
    if (std::any_of(variables.map().begin(), variables.map().end(), [](const auto& entry) {
            return entry.second && entry.second->getIsAutoVariable() && !entry.second->getFromBuiltIn();
        }))
        return true;
    if (ScriptItem* root = main.getScript();
        root && findInTree(*root, [](const ScriptItem& item) { return !SessionScript::playsFromOwnFields(item); }))
        return true;
    return std::any_of(variables.builtIns()->begin(), variables.builtIns()->end(),
        [&image](const auto& entry) { return imageHolds(image, entry.first); });
}

} // namespace

bool SessionScript::playsFromOwnFields(const ScriptItem& item)
{
    static constexpr std::string_view OWN_FIELDS[] = { "Script", "Step", "TestItem", "SuiteItem", "ThreadItem", "Timer",
        "ResponsesItem", "Response", "ResponseError" };
    const std::string& type = item.getRuntimeClass().name;
    return std::find(std::begin(OWN_FIELDS), std::end(OWN_FIELDS), type) != std::end(OWN_FIELDS)
        || dynamic_cast<const Request*>(&item);
}

std::shared_ptr<const SessionScript> SessionScript::capture(ScriptDocument* main)
{
    auto script = std::make_shared<SessionScript>();
    if (!main) {
        script->mainItemIds = std::make_shared<const std::set<long>>();
        return script;
    }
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
    if (const auto* variables = main->find<DocumentVariables>();
        variables && variables->builtIns() && mayReadBuiltIns(*main, *variables, script->image))
        for (const auto& [name, variable] : *variables->builtIns())
            script->builtIns[name] = std::make_shared<Variable>(*variable);
    return script;
}

} // namespace ostrel
