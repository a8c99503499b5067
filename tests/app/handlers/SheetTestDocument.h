#pragma once
// A document whose script is shown in an in-memory tree, with a scripted sheet host that answers
// every property sheet with OK or Cancel after changing the item as the pages would, and scripted
// answers to user messages.

#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/MemoryTreeCtrl.h"
#include "app/tree/PropertySheetHost.h"
#include "app/tree/ScriptHandler.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/Undo.h"
#include "core/model/WrittenFormat.h"
#include "tests/support/TestDocument.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

class ScriptedSheetHost : public PropertySheetHost {
public:
    SheetOutcome runSheet(const SheetRequest& request) override
    {
        requests.push_back(request);
        if (outcome == SheetOutcome::Ok && pageApply)
            pageApply(*request.item);
        return outcome;
    }
    void setDocumentModified() override { ++modifiedCount; }
    bool editDependencies(Playable& item) override
    {
        if (dependenciesAnswer)
            dependenciesAnswer(item);
        return static_cast<bool>(dependenciesAnswer);
    }
    void showSpiderPlan(SpiderItem& spider) override { plansShown.push_back(&spider); }

    SheetOutcome outcome = SheetOutcome::Ok;
    std::function<void(ScriptItem&)> pageApply;
    // Set: the dependencies dialog ends with OK after running it; empty: with Cancel.
    std::function<void(Playable&)> dependenciesAnswer;
    std::vector<SheetRequest> requests;
    std::vector<SpiderItem*> plansShown;
    int modifiedCount = 0;
};

// Keeps the texts of user messages and answers them all with one answer, while it lives.
class KeptMessageTexts : public MessagePresenter {
public:
    int show(const std::wstring& text, unsigned long /*style*/) override
    {
        texts.push_back(text);
        return answer;
    }
    std::vector<std::wstring> texts;
    int answer = IDOK;
};

class SheetTestDocument : public TestDocument, public HandlerFactoryOwner {
public:
    SheetTestDocument()
        : messages(std::make_shared<KeptMessageTexts>())
    {
        provide<HandlerFactoryOwner>(*this);
        setVersion(WrittenFormat::CURRENT_DOCUMENT_VERSION);
        script = static_cast<Script*>(&setRoot(std::make_unique<Script>(this)));
        host.sheetHost = &sheets;
        factory = std::make_unique<HandlerFactory>(*this, &tree, host);
        MiscUtils::isSilent = false;
        MiscUtils::setMessagePresenter(messages);
    }
    ~SheetTestDocument() override
    {
        MiscUtils::setMessagePresenter(nullptr);
        factory.reset();
    }
    HandlerFactory* getHandlerFactory() override { return factory.get(); }
    void setHandlerFactory(std::unique_ptr<HandlerFactory> replacement) override { factory = std::move(replacement); }
    // The current step is the host's, as the program's document answers it to the handlers.
    void setCurrentStep(Step* step) override
    {
        if (step)
            host.currentStep = step->getId();
    }

    // Adds a child and returns it typed.
    template <typename T, typename... Args> T& add(ScriptItem& parent, Args&&... args)
    {
        return static_cast<T&>(*parent.addItem(std::make_unique<T>(this, std::forward<Args>(args)...)));
    }
    // Creates the nodes of the whole script (a rebuild of the tree).
    void build()
    {
        ScriptHandler root(*factory, *script);
        root.createTreeItem(tree, nullptr, TreeCtrl::last());
    }
    // The general refresh of the tree view.
    void refresh()
    {
        ScriptHandler root(*factory, *script);
        root.refreshAll(tree);
    }
    // Undoes the last record pushed and gives its inverse.
    std::shared_ptr<Undo> undoLast()
    {
        std::shared_ptr<Undo> record = getUndoStack().back();
        getUndoStack().pop_back();
        return record->undo(*this);
    }

    ScriptedSheetHost sheets;
    std::shared_ptr<KeptMessageTexts> messages;
    MemoryTreeCtrl tree;
    DefaultHandlerHost host;
    std::unique_ptr<HandlerFactory> factory;
    Script* script = nullptr;
};

} // namespace ostrel::test
