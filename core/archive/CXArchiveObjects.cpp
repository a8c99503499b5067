// Objects in the binary form: one table numbers classes and objects in the order they are first
// written, from 1; a first object of a new class carries the class record, later ones a class
// tag, and an object written again only its number.
#include "core/archive/CXArchive.h"

#include "core/archive/ArchiveException.h"
#include "core/archive/LoadingSerialize.h"
#include "core/archive/Persistent.h"
#include "base/StackSpace.h"
#include "base/Text.h"

#include <new>

namespace ostrel {

namespace {

// Writes object pointers as 16-bit tags followed by whatever the tag calls for, and turns such
// tags back into objects. The storing side looks addresses up in m_written, where classes and
// objects share one count; the loading side appends to m_loaded, where number n sits at index n -
// 1. Both must enter things in the same order, a class before its first object and an object
// before its contents, or later numbers point to the wrong entry. Loading recurses through
// Serialize, with DepthGuard bounding the nesting.
constexpr std::uint16_t NULL_TAG = 0x0000;
constexpr std::uint16_t NEW_CLASS_TAG = 0xFFFF;
constexpr std::uint16_t CLASS_TAG = 0x8000;
constexpr std::uint16_t BIG_OBJECT_TAG = 0x7FFF;
constexpr std::uint32_t BIG_CLASS_TAG = 0x80000000u;
constexpr std::uint16_t MAX_CLASS_NAME = 64; // names of 64 characters or more are refused

} // namespace

// Copies the schema in force on construction, so a guard has to be built before the caller sets
// the schema of the object it is about to read.
CXArchive::DepthGuard::DepthGuard(CXArchive& archive, RestoreSchema restore)
    : m_archive(archive)
    , m_schema(archive.m_objectSchema)
    , m_restore(restore)
{
    if (m_archive.m_depth >= MAX_OBJECT_DEPTH)
        throw ArchiveException(
            ArchiveException::badSchema, format(L"Stored objects are nested more than %d deep", MAX_OBJECT_DEPTH));
    // The limit above is for well-formed stores; a thread whose stack holds fewer levels (a
    // session's own thread, an instrumented build) stops where its stack ends.
    if (freeStackBytes() < STACK_RESERVE_BYTES)
        throw ArchiveException(ArchiveException::badSchema,
            format(L"Stored objects are nested too deep for this thread's stack (%d levels)", m_archive.m_depth));
    // Raised only after both checks: a constructor that throws gets no destructor call, so an
    // earlier increment would never be taken back.
    ++m_archive.m_depth;
}

CXArchive::DepthGuard::~DepthGuard()
{
    --m_archive.m_depth;
    if (m_restore == RestoreSchema::Yes)
        m_archive.m_objectSchema = m_schema;
}

std::unique_ptr<Persistent> CXArchive::createObject(const RuntimeClass& runtimeClass)
{
    if (!runtimeClass.create)
        throw ArchiveException(
            ArchiveException::badClass, format(L"No object of the class %s can be created", runtimeClass.name));
    return runtimeClass.create();
}

void loadSerialized(Persistent& object, CXArchive& archive)
{
    // Handlers are tried from the top, so their order matters: std::bad_alloc is itself a
    // std::exception and would otherwise be turned into an archive error. An error already
    // translated while reading a nested object passes through the outer levels unchanged.
    try {
        object.Serialize(archive);
    } catch (const ArchiveException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const GenericException& e) {
        throw ArchiveException(ArchiveException::generic, e.getMessage());
    } catch (const std::exception& e) {
        throw ArchiveException(ArchiveException::generic, fromUtf8(e.what()));
    }
}

void CXArchive::readInto(std::unique_ptr<Persistent> object, Ownership ownership, ObjectSlot& slot)
{
    loadSerialized(*object, *this);
    if (ownership == Ownership::Shared)
        slot.shared = std::move(object);
    else
        slot.unique = std::move(object);
}

// Object 5 is written as 0x0005 and class 5 as 0x8005. From 32767 on, the escape 0x7FFF comes
// first and a 32-bit number follows, with the top bit set for a class. The limit itself must take
// the long form: 0x7FFF would read as the escape, and with the class bit it would be 0xFFFF, the
// tag of a new class.
void CXArchive::writeObjectTag(std::uint32_t index, bool classTag)
{
    if (index < BIG_OBJECT_TAG) {
        writeValue(static_cast<std::uint16_t>(classTag ? (CLASS_TAG | index) : index));
    } else {
        writeValue(BIG_OBJECT_TAG);
        writeValue(classTag ? (BIG_CLASS_TAG | index) : index);
    }
}

CXArchive& CXArchive::out(Persistent* object)
{
    checkStoring();
    if (!object) {
        writeValue(NULL_TAG);
        return *this;
    }
    if (const auto it = m_written.find(object); it != m_written.end()) {
        writeObjectTag(it->second, false);
        return *this;
    }
    const RuntimeClass& runtimeClass = object->getRuntimeClass();
    const std::uint32_t schema = runtimeClass.currentSchema();
    if (schema == NOT_SERIALIZABLE_SCHEMA)
        throw ArchiveException(
            ArchiveException::notSupported, format(L"Objects of the class %s cannot be stored", runtimeClass.name));
    // With an empty table, the first object of a class makes the class number 1 and itself number
    // 2. If it holds no objects of its own, a second object of that class is written as 0x8001 and
    // becomes number 3, while the first one, met again, is just 0x0002.
    if (const auto it = m_written.find(&runtimeClass); it != m_written.end()) {
        writeObjectTag(it->second, true);
    } else {
        writeValue(NEW_CLASS_TAG);
        writeValue(static_cast<std::uint16_t>(schema));
        writeValue(static_cast<std::uint16_t>(runtimeClass.name.size()));
        writeRaw(runtimeClass.name.data(), runtimeClass.name.size());
        m_written.emplace(&runtimeClass, ++m_writtenCount);
    }
    // Entered before Serialize, so a pointer back to this object from within its own contents
    // becomes a number instead of endless recursion.
    m_written.emplace(object, ++m_writtenCount);
    object->Serialize(*this);
    return *this;
}

CXArchive& CXArchive::out(const char*, Persistent* object) { return out(object); }

// An embedded object gets no tag and no number, as the reader already has the object to fill; the
// matching in() must be called at the same place.
CXArchive& CXArchive::out(std::wstring_view, Persistent& object)
{
    checkStoring();
    object.Serialize(*this);
    return *this;
}

CXArchive& CXArchive::in(std::wstring_view, Persistent& object)
{
    checkLoading();
    loadSerialized(object, *this);
    return *this;
}

// Reads the fields in the order out() writes them after the new-class tag: schema, name length,
// name. The class takes its number here, ahead of the object that follows it.
const RuntimeClass& CXArchive::readClassRecord()
{
    const auto schema = readValue<std::uint16_t>();
    const auto length = readValue<std::uint16_t>();
    if (length >= MAX_CLASS_NAME)
        throw ArchiveException(ArchiveException::badClass,
            format(L"A stored class name is %d characters long; names are shorter than %d", length, MAX_CLASS_NAME));
    const std::string name = readNarrow(length);
    const RuntimeClass* runtimeClass = ClassRegistry::find(name);
    if (!runtimeClass)
        throw ArchiveException(ArchiveException::badClass, format(L"The stored class %s is not known", name));
    if (schema != runtimeClass->currentSchema()) {
        if (!runtimeClass->isVersionable())
            throw ArchiveException(ArchiveException::badSchema,
                format(L"The class %s is stored with schema %d; this version reads only schema %d", name, schema,
                    runtimeClass->currentSchema()));
        // Kept by class because later objects carry only the class tag; a class missing from this
        // map was stored with its current schema.
        m_storedSchemas[runtimeClass] = schema;
    }
    m_loaded.push_back(LoadEntry { runtimeClass, nullptr, false, false });
    return *runtimeClass;
}

void CXArchive::readObject(std::wstring_view, const char*, Ownership ownership, ObjectSlot& slot)
{
    checkLoading();
    const auto tag = readValue<std::uint16_t>();
    const RuntimeClass* runtimeClass = nullptr;
    std::uint32_t reference = 0;
    if (tag == NEW_CLASS_TAG) {
        runtimeClass = &readClassRecord();
    } else {
        std::uint32_t classIndex = 0;
        if (tag == BIG_OBJECT_TAG) {
            const auto big = readValue<std::uint32_t>();
            if (big & BIG_CLASS_TAG)
                classIndex = big & ~BIG_CLASS_TAG;
            else
                reference = big;
        } else if (tag & CLASS_TAG) {
            classIndex = tag & ~CLASS_TAG;
        } else {
            reference = tag;
        }
        // The second condition catches the tag 0x8000, a class tag with number 0, which would
        // otherwise pass for a null object.
        if (classIndex != 0 || (tag & CLASS_TAG)) {
            if (classIndex == 0 || classIndex > m_loaded.size() || m_loaded[classIndex - 1].isObject)
                throw ArchiveException(ArchiveException::badIndex,
                    format(L"A stored object refers to class number %d, which was not read", classIndex));
            runtimeClass = m_loaded[classIndex - 1].runtimeClass;
        }
    }
    if (!runtimeClass) {
        if (reference == NULL_TAG) {
            slot = {};
            return;
        }
        if (reference > m_loaded.size() || !m_loaded[reference - 1].isObject)
            throw ArchiveException(ArchiveException::badIndex,
                format(L"A stored reference points to object number %d, which was not read", reference));
        const LoadEntry& target = m_loaded[reference - 1];
        if (!target.isComplete)
            throw ArchiveException(ArchiveException::badIndex,
                format(L"A stored reference points to object number %d, which is still being read", reference));
        // An entry read for a unique owner keeps no shared pointer, so a later reference to it
        // fails here even when a shared owner asks.
        if (ownership == Ownership::Unique || !target.shared)
            throw ArchiveException(ArchiveException::badIndex,
                format(L"Object number %d is stored more than once where it can have only one "
                       L"owner",
                    reference));
        slot.shared = target.shared;
        return;
    }
    DepthGuard depth(*this, RestoreSchema::Yes);
    const auto remembered = m_storedSchemas.find(runtimeClass);
    m_objectSchema = remembered != m_storedSchemas.end() ? remembered->second : runtimeClass->currentSchema();
    std::unique_ptr<Persistent> object = createObject(*runtimeClass);
    // Entered before its data is read, so that numbering stays in step; the table may grow while
    // the object reads itself, so the entry is found again by number afterwards.
    m_loaded.push_back(LoadEntry { nullptr, nullptr, true, false });
    const std::size_t entry = m_loaded.size() - 1;
    if (ownership == Ownership::Shared) {
        std::shared_ptr<Persistent> shared(std::move(object));
        loadSerialized(*shared, *this);
        m_loaded[entry].shared = shared;
        slot.shared = std::move(shared);
    } else {
        loadSerialized(*object, *this);
        slot.unique = std::move(object);
    }
    // Set last: until then, anything inside the object's data that refers to its number is
    // refused.
    m_loaded[entry].isComplete = true;
}

// The slot is moved out only when readObject returns, so a failed read leaves the caller's pointer
// alone, while a stored null clears it.
CXArchive& CXArchive::in(std::unique_ptr<Persistent>& object)
{
    ObjectSlot slot;
    readObject({}, nullptr, Ownership::Unique, slot);
    object = std::move(slot.unique);
    return *this;
}

CXArchive& CXArchive::in(std::shared_ptr<Persistent>& object)
{
    ObjectSlot slot;
    readObject({}, nullptr, Ownership::Shared, slot);
    object = std::move(slot.shared);
    return *this;
}

CXArchive& CXArchive::in(std::wstring_view name, const char* className, std::unique_ptr<Persistent>& object)
{
    ObjectSlot slot;
    readObject(name, className, Ownership::Unique, slot);
    object = std::move(slot.unique);
    return *this;
}

CXArchive& CXArchive::in(std::wstring_view name, const char* className, std::shared_ptr<Persistent>& object)
{
    ObjectSlot slot;
    readObject(name, className, Ownership::Shared, slot);
    object = std::move(slot.shared);
    return *this;
}

} // namespace ostrel
