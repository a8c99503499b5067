#pragma once
// The node of every script: suites, steps, requests, checks, responses all derive from it. An item
// has an id unique within its document, owns its children in order, exposes named properties and
// announces every change, climbing to the root: to its document's change notifier (where the
// views follow items) and to its own signal (made only for a listener of it).
// An item of a document is changed only on that document's thread (see OwnerThread): the tree
// needs no lock, and checked builds stop on a change from any other thread.

#include "core/model/Forward.h"
#include "core/archive/Persistent.h"
#include "core/model/LazySignal.h"
#include "core/model/PropertySource.h"
#include "core/model/PropertyTable.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

// Items whose value can follow a variable (form values, parameters, clicks, requests).
class Linkable {
public:
    virtual ~Linkable() = default;
    // True when the item took the variable as the source of its value.
    virtual bool linkTo(Variable& variable) = 0;
};

class ScriptItem : public Persistent, public PropertySource {
    OSTREL_DECLARE_SERIAL(ScriptItem)
public:
    // Made on the first connect: most items, above all in load-test sessions, have no listener.
    // Whoever follows many items of a document listens at the document's getItemChanges().
    using ModifiedSignal = LazySignal<void(long)>;
    using Children = std::vector<std::unique_ptr<ScriptItem>>;

    // A detached item (id -1, no document), as archives create items by class name.
    ScriptItem();
    // An item of the document: its id comes from the document's id manager (0 while ids are
    // disabled) and a non-zero id is cached in the document at once.
    explicit ScriptItem(ScriptDocument* document);
    ScriptItem(const ScriptItem&) = delete;
    ScriptItem& operator=(const ScriptItem&) = delete;
    // Leaves the document's cache, resets the document's play position when it stands on this
    // item, then destroys the children.
    ~ScriptItem() override;

    [[nodiscard]] long getId() const { return m_id; }
    // Moves the item's cache entry to the new id; an item without a document only stores it.
    void setId(long id);
    [[nodiscard]] ScriptDocument* getDocument() const { return m_document; }
    // Gives this item and its whole subtree the document; items with id -1 get an id (not cached).
    void setDocument(ScriptDocument* document);
    [[nodiscard]] ScriptItem* getParent() const { return m_parent; }
    // The children in order.
    [[nodiscard]] const Children& getSubItems() const { return m_subItems; }
    [[nodiscard]] std::size_t getChildCount() const { return m_subItems.size(); }
    [[nodiscard]] const std::wstring& getExternalSource() const;
    void setExternalSource(std::wstring path);
    // Fires with the id of the item that fires it; each parent re-fires with its own id. Slots run
    // on the thread that announced the change: the document's.
    [[nodiscard]] ModifiedSignal& getModifiedSignal() { return m_modifiedSignal; }
    // The item as a Playable and its summary mixin, or null: play asks these per request, where a
    // dynamic_cast costs more than the question.
    [[nodiscard]] virtual Playable* asPlayable() { return nullptr; }
    [[nodiscard]] virtual const Playable* asPlayable() const { return nullptr; }
    [[nodiscard]] Summarizable* getSummarizable() { return m_summarizable; }
    [[nodiscard]] const Summarizable* getSummarizable() const { return m_summarizable; }

    // Appends a child, takes ownership, gives it this item's document and offers it the
    // document's auto-link variables. Returns the child. Adding an item that is already a child
    // changes nothing (an internal error is reported) and returns it.
    ScriptItem* addItem(std::unique_ptr<ScriptItem> item);
    // Inserts before `before` (appends when it is null or not a child) / after `after` (first when
    // it is null, last when it is not a child). Neither gives the item a document. Takes ownership.
    ScriptItem* insertBefore(std::unique_ptr<ScriptItem> item, const ScriptItem* before);
    ScriptItem* insertAfter(std::unique_ptr<ScriptItem> item, const ScriptItem* after);
    // Unlinks the item with that id from anywhere below this item and hands it to the caller
    // (null when there is none); its former parent's signal fires on the calling thread.
    std::unique_ptr<ScriptItem> removeItem(long id);
    // Destroys all children; announces nothing.
    void clear();

    // The item with that id in this subtree (this item included), or null; 0 gives null.
    // Uses the document's item cache when the id is cached there.
    [[nodiscard]] ScriptItem* find(long id) const;
    // True when an ancestor (starting at the parent) has that id.
    [[nodiscard]] bool findUp(long id) const;
    // Position of the direct child with that id, if any.
    [[nodiscard]] std::optional<std::size_t> findChild(long id) const;
    // Position of that very child object, if it is one.
    [[nodiscard]] std::optional<std::size_t> indexOf(const ScriptItem* child) const;
    // Number of ancestors.
    [[nodiscard]] int depth() const;

    // Announces a change of this item (the argument is ignored): fires modifiedSignal with this
    // item's id, then the parent announces its own change, up to the root.
    virtual void setModified(long id);
    // Fires modifiedSignal with that id and tells the document's listeners of this item, then
    // announces the change of the parent, which re-fires with its own id.
    void fireModified(long id);
    // PropertySource::setProperty, announcing the change when the value was taken.
    bool setProperty(std::wstring_view name, std::wstring_view value) override;

    // "%s(%d)[ %d children ]": the item-type name, id and child count.
    [[nodiscard]] std::wstring description() const;
    // Fragments of the hand-built XML export: "<name>value</name>" and a line feed, the value's
    // XML special characters replaced; numbers "%d"; times "%H:%M %d %b %Y" in local time (empty
    // when the time cannot be converted). Named apart from toXml() so that an override of it does
    // not hide them in the subclass.
    [[nodiscard]] static std::wstring toXmlElement(std::wstring_view name, std::wstring_view value);
    [[nodiscard]] static std::wstring toXmlElement(std::wstring_view name, long value);
    [[nodiscard]] static std::wstring toXmlTimeElement(std::wstring_view name, std::time_t value);
    // The item's common fragments: "Id". Playable items add "ItemName" and "Documentation".
    [[nodiscard]] virtual std::wstring toXml() const;
    // The same for people to read (reports, exports): secret values, such as a password field's,
    // masked. toXml keeps them for what replays the script (the JMeter plan).
    [[nodiscard]] virtual std::wstring toMaskedXml() const { return toXml(); }
    // " ScriptItem Id = 7 children: {8[Step],9[Request]}" for diagnostics.
    [[nodiscard]] std::wstring dump() const;

    // Version of the item payload written; loaders accept 1 (the old form) and up.
    static constexpr unsigned PAYLOAD_VERSION = 14;
    // The item payload: version and id, the summary (summarizable items),
    // the children, then the subclass payload (serializePayload). Storing writes inherited and
    // external children as TemplateBinding placeholders unless the archive includes externals,
    // and leaves out children the archive's filter excludes. Loading gives the item the
    // archive's document and an id (a fresh one when the stored id is taken or the archive
    // forces new ids) and replaces placeholders naming a file by the document's copy of it. A
    // child that cannot be read ends the load with an ArchiveException naming the child: the
    // data after it cannot be found again.
    void Serialize(CXArchive& archive) override;
    // A deep copy through the binary archive; every item of it gets a fresh id of `document`
    // (this item's document when null). External children come back through the document's
    // loadTemplate. The caller owns the copy.
    [[nodiscard]] std::unique_ptr<ScriptItem> clone(ScriptDocument* document = nullptr) const;
    // Writes the item as an object, or a TemplateBinding naming its external file in its place.
    void out_ex(CXArchive& archive);
    // Reads one object; a TemplateBinding naming a file is replaced by that file's item.
    [[nodiscard]] static std::unique_ptr<ScriptItem> in_ex(CXArchive& archive);

    static log4cpp::Category& log;

protected:
    enum class LinkVariables { No, Yes };
    // addItem with auto-linking switched off, as the payload loader adds children.
    ScriptItem* addItem(std::unique_ptr<ScriptItem> item, LinkVariables link);
    // The payload of a subclass, after the base payload, with the payload version read (or
    // written). The archive's object and current schema are this object's again when it is
    // called, whatever the children read before left there.
    virtual void serializePayload(CXArchive& archive, unsigned version);
    // The format numbers the property tables gate on: the written ones when storing, else the
    // file's (payload version, the document's version code, the object schema of the archive).
    // `owner` is the class whose table is archived: its schema, not the run-time class's.
    [[nodiscard]] ArchivedFormat archivedFormat(
        const CXArchive& archive, unsigned version, const RuntimeClass& owner) const;
    // Only the document pointer (no id, no cache entry): for placeholders, which stay detached.
    void setDocumentOnly(ScriptDocument* document) { m_document = document; }

private:
    friend class Summarizable; // registers itself for getSummarizable while it lives
    enum class GiveDocument { No, Yes };
    // Takes the item as a child at the position computed, then announces it.
    ScriptItem* adopt(
        std::unique_ptr<ScriptItem> item, GiveDocument giveDocument, const std::function<std::size_t()>& position);
    ScriptItem* insertAt(std::unique_ptr<ScriptItem> item, std::size_t position);
    // A child read from a file, appended without announcing it (see loadChildren).
    void adoptLoaded(std::unique_ptr<ScriptItem> item);
    // The child that is this very object: refuse a second ownership (see addItem).
    bool refuseOwnChild(std::unique_ptr<ScriptItem>& item);
    [[nodiscard]] bool isAncestorOf(const ScriptItem& item) const;
    [[nodiscard]] ScriptItem* findInChildren(long id) const;
    // Unlinks the item with that id below this item into `removed`; gives its former parent.
    ScriptItem* detachBelow(long id, std::unique_ptr<ScriptItem>& removed);
    // Ends the listeners of this item at its document when it goes to another one (or none).
    void leaveDocumentListeners(const ScriptDocument* next);
    // A change of the tree: in checked builds, stops unless the document's thread makes it.
    void checkThread() const;
    void unlinkFromParent();
    // clear() without the thread check, for the destructor.
    void destroyChildren();
    void storePayload(CXArchive& archive);
    [[nodiscard]] unsigned loadPayload(CXArchive& archive);
    void loadIds(CXArchive& archive, long storedId);
    // The children the count names, and in the XML form any more the group holds.
    void loadChildren(CXArchive& archive, std::uint32_t count);
    // Reads the child at index i (counted from 0) and appends it.
    void loadChild(CXArchive& archive, std::uint32_t i);
    // The item that takes the place of a child read: the child, or the document's copy of the
    // tool a placeholder names (the placeholder itself when the user goes on without it).
    [[nodiscard]] std::unique_ptr<ScriptItem> resolveChild(
        CXArchive& archive, std::unique_ptr<ScriptItem> child, std::uint32_t index);

    ScriptDocument* m_document = nullptr;
    ModifiedSignal m_modifiedSignal;
    ScriptItem* m_parent = nullptr;
    Children m_subItems;
    long m_id = -1;
    // Only items copied from a tool's file have one: kept out of line.
    std::unique_ptr<std::wstring> m_externalSource;
    Summarizable* m_summarizable = nullptr;
};

} // namespace ostrel
