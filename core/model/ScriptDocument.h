#pragma once
// What the model needs of a script document. The program's document implements it; the library
// never sees that class. It carries the model's signals, the id manager, the item cache, undo,
// variables and data sources; everything else is pure and belongs to the implementation.
//
// The layers above the model (the engine's play side, the browsers, the report writers, the
// program's own subsystems) own the interfaces they need of a document; the document registers
// its implementation of each (provide) and callers ask for it by type (find, get). The model
// never names those interfaces.

#include "core/model/Forward.h"
#include "core/model/ItemChangeNotifier.h"
#include "core/model/LazySignal.h"
#include "core/model/OwnerThread.h"
#include "core/model/PlayPolicy.h"
#include "core/model/ScriptIdManager.h"

#include <array>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace ostrel {

// Every signal fires on the document's own thread (the UI thread for the interactive program,
// a background session's thread for its private document); slots run there. Only that thread
// changes the document's tree: checked builds stop on a change from any other.
class ScriptDocument {
public:
    using ItemCacheMap = std::map<long, ScriptItem*>;
    using VariableMap = std::map<std::wstring, std::shared_ptr<Variable>>;
    using UndoStack = std::list<std::shared_ptr<Undo>>;

    ScriptDocument();
    ScriptDocument(const ScriptDocument&) = delete;
    ScriptDocument& operator=(const ScriptDocument&) = delete;
    virtual ~ScriptDocument();

    // Every timer tick of the program, before the engine's tick.
    LazySignal<void()> tickSignal;

    // Where the document's items announce their changes to whoever follows one of them.
    [[nodiscard]] ItemChangeNotifier& getItemChanges() { return m_itemChanges; }

    // The document's implementation of an interface a layer above the model owns, or null when
    // this document offers none.
    template <class Interface> [[nodiscard]] Interface* find() const
    {
        // Played items ask a dozen times a request: their slot answers without the map's
        // comparisons of type names.
        if (const std::size_t slot = interfaceSlot<Interface>(); slot < m_slots.size())
            if (const Slot& entry = m_slots[slot]; entry.type && *entry.type == typeid(Interface))
                return static_cast<Interface*>(entry.implementation);
        return static_cast<Interface*>(findElsewhere(typeid(Interface)));
    }
    // The same for callers that cannot do without it: throws GenericException when the document
    // offers none (every program document and test document offers the library's interfaces).
    template <class Interface> [[nodiscard]] Interface& get() const
    {
        if (Interface* implementation = find<Interface>())
            return *implementation;
        throwMissingInterface(typeid(Interface).name());
    }

    [[nodiscard]] ScriptIdManager& getIdManager() { return m_idManager; }
    // The thread that owns the tree: the one that made the document, until it is handed on.
    [[nodiscard]] OwnerThread& getOwnerThread() { return m_ownerThread; }
    [[nodiscard]] const OwnerThread& getOwnerThread() const { return m_ownerThread; }
    // Set when the user restricted play to chosen items; empty by default.
    [[nodiscard]] std::shared_ptr<PlayFilter> getPlayFilter() const { return m_playFilter; }
    void setPlayFilter(std::shared_ptr<PlayFilter> filter) { m_playFilter = std::move(filter); }
    // Empty by default; the interactive program installs DefaultResponseRecordingPolicy.
    [[nodiscard]] std::shared_ptr<ResponseRecordingPolicy> getResponseRecordingPolicy() const
    {
        return m_responseRecordingPolicy;
    }
    void setResponseRecordingPolicy(std::shared_ptr<ResponseRecordingPolicy> policy)
    {
        m_responseRecordingPolicy = std::move(policy);
    }

    // The text with every "${name}" reference replaced, for the record of the item that is
    // playing (none when nothing plays).
    [[nodiscard]] std::wstring expandVariables(std::wstring_view text);
    // What expansion reads: the document's variables and data sources.
    [[nodiscard]] virtual VariableSource& variableSource() = 0;
    // The root item, which the document holds for its whole life.
    [[nodiscard]] virtual ScriptItem* getScript() = 0;
    [[nodiscard]] virtual bool getRecordResponses() = 0;
    virtual void setRecordResponses(bool record) = 0;
    // The engine's play position; may be null. Items reset it when the item it stands on dies.
    [[nodiscard]] virtual ScriptIterator* getPlayPosition() = 0;
    // A copy of every cached item by id. The cache, like the tree, is the document's thread's
    // alone: this, findCachedItem, cacheItem and uncacheItem are called there only.
    [[nodiscard]] virtual ItemCacheMap getItemCache() = 0;
    // The cached item with that id, or null: the single-lookup form of getItemCache.
    [[nodiscard]] virtual ScriptItem* findCachedItem(long id) = 0;
    // Registers the item under its id; an id already cached keeps its entry (a warning is logged).
    virtual void cacheItem(ScriptItem& item) = 0;
    // Removes the item's entry when it maps to that very item (otherwise a warning is logged).
    virtual void uncacheItem(ScriptItem& item) = 0;
    // Offers every auto-link variable, in name order, to the item's linkTo.
    virtual void visitAutoLinkVariables(Linkable& item) = 0;
    // Version code of the file being or last loaded: major * 10000 + minor * 100 + patch.
    [[nodiscard]] virtual int getVersion() = 0;
    virtual void addUndo(std::unique_ptr<Undo> undo) = 0; // takes ownership
    virtual void addUndo(std::shared_ptr<Undo> undo) = 0;
    // The undo records, newest last.
    [[nodiscard]] virtual UndoStack& getUndoStack() = 0;
    virtual void releaseDataSource(long id) = 0;
    virtual void addDataSourceReference(long id) = 0;
    [[nodiscard]] virtual VariableDataSource* getDataSourceForVariable(std::wstring_view name) = 0;
    [[nodiscard]] virtual VariableDataSource* getDataSource(long id) = 0;
    // Updates every view with the hint number and object (may be null).
    virtual void updateViews(long hint, Persistent* object) = 0;
    [[nodiscard]] virtual VariableMap getVariables() = 0;
    [[nodiscard]] virtual PreferenceSource* getPreferences() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Whether play goes on into the item without pausing before it, as it does inside the part
    // of the script the user chose to play as a whole. A document that never pauses says false.
    [[nodiscard]] virtual bool shouldPlayThrough(ScriptItem* /*item*/) { return false; }
    [[nodiscard]] virtual std::wstring getDataSourceValue(std::wstring_view name) = 0;
    [[nodiscard]] virtual bool hasDataSource(std::wstring_view name) = 0;
    [[nodiscard]] virtual std::shared_ptr<Variable> getVariable(std::wstring_view name) = 0;
    // Adds the variable, replacing one of the same name (a template brings its own along).
    virtual void addVariable(std::shared_ptr<Variable> variable) = 0;
    // A fresh copy (new ids, externalSource set) of the item in the binding's file; the caller
    // owns it. Throws MissingTemplateException when the file cannot be found.
    [[nodiscard]] virtual std::unique_ptr<ScriptItem> loadTemplate(TemplateBinding& binding) = 0;
    // The file the document was loaded from or saved to (empty when none): paths a script names
    // relative to itself resolve against its folder, whatever the working folder is.
    [[nodiscard]] virtual const std::wstring& getPathName() const
    {
        static const std::wstring none;
        return none;
    }

protected:
    // Registers the document's implementation of the interface (not owned: the document itself
    // or one of its parts, living as long as it). A second registration replaces the first.
    template <class Interface> void provide(Interface& implementation)
    {
        registerInterface(typeid(Interface), interfaceSlot<Interface>(), &implementation);
    }
    // New items get id 0 and stay out of the cache until enableItemIds.
    void disableItemIds() { m_idManager.disable(); }
    void enableItemIds() { m_idManager.enable(); }

private:
    // First: the items the implementation holds die before it, and tell it so on their way.
    ItemChangeNotifier m_itemChanges;
    OwnerThread m_ownerThread;
    [[noreturn]] static void throwMissingInterface(const char* typeName);

    // The implementation registered for each interface (held as Interface*). The first interfaces
    // asked for in the process each have a position of their own in m_slots; the others follow in
    // m_otherSlots. A type's position may differ between the program and the library: an empty
    // slot, or one of another type, sends the lookup through all of them. A document of its own
    // per load-test session keeps these inline: a map cost every session a dozen allocations.
    struct Slot {
        const std::type_info* type = nullptr;
        void* implementation = nullptr;
    };
    std::array<Slot, 16> m_slots {};
    std::vector<Slot> m_otherSlots;
    void registerInterface(const std::type_info& type, std::size_t slot, void* implementation);
    [[nodiscard]] void* findElsewhere(const std::type_info& type) const;
    template <class Interface> static std::size_t interfaceSlot()
    {
        static const std::size_t slot = newInterfaceSlot();
        return slot;
    }
    [[nodiscard]] static std::size_t newInterfaceSlot();
    ScriptIdManager m_idManager;
    std::shared_ptr<PlayFilter> m_playFilter;
    std::shared_ptr<ResponseRecordingPolicy> m_responseRecordingPolicy;
};

} // namespace ostrel
