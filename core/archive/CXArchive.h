#pragma once
// The one serialization interface: every persistent object writes and reads itself through these
// named, typed operations, in one fixed order. This class is also the binary form, in which the
// names are ignored and the values follow each other little-endian without padding: strings as
// counted UTF-16, objects with class records, class tags and back references.
//
// A CTime is stored as its 64-bit signed count of seconds since 1970-01-01 UTC, 8 bytes
// little-endian, the form the platform's own archive gave it.
//
// Type mapping of stored values: Windows long / unsigned long / DWORD are std::int32_t /
// std::uint32_t (4 bytes); wchar_t is stored as 2 bytes; text is std::wstring, stored as UTF-16.
// Pass a plain `long` only when 8 bytes are meant.
//
// Ownership of objects read: in(std::unique_ptr<Persistent>&) hands the new object to the caller
// alone; a later back reference to such an object fails with badIndex, because one object cannot
// have two owners. in(std::shared_ptr<Persistent>&) keeps a share in the archive's table, so a back
// reference yields the same object again; use it where a stored object may be referenced twice.
// A reference to an object whose own data is still being read fails with badIndex, so objects
// read can never form an ownership cycle.
//
// Failures throw ArchiveException; the archive never catches failures of the objects it archives.
// Not shared between threads.

#include "core/archive/ArchiveException.h"
#include "core/archive/ArchiveTime.h"
#include "core/archive/Secrets.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ByteStream;
class Persistent;
class ScriptDocument;
struct RuntimeClass;
class TemplateBinding;
class SerializationFilter;

enum class ArchiveMode { Load, Store };

class CXArchive {
public:
    struct Header {
        std::int32_t major = 0;
        std::int32_t minor = 0;
        std::int32_t patch = 0;
    };
    static constexpr std::size_t DEFAULT_BUFFER_SIZE = 4096;
    static constexpr std::uint32_t NO_SCHEMA = 0xFFFFFFFFu;
    // Objects may nest inside objects at most this deep when read (hostile input could otherwise
    // exhaust the stack).
    static constexpr int MAX_OBJECT_DEPTH = 1000;

    // The stream must outlive the archive. A store archive must be close()d to flush its buffer.
    CXArchive(ByteStream& stream, ArchiveMode mode, std::size_t bufferSize = DEFAULT_BUFFER_SIZE);
    CXArchive(const CXArchive&) = delete;
    CXArchive& operator=(const CXArchive&) = delete;
    // Flushes what a store archive still buffers when close() was not called (failures are logged).
    virtual ~CXArchive();

    [[nodiscard]] bool isLoading() const { return m_mode == ArchiveMode::Load; }
    [[nodiscard]] bool isStoring() const { return m_mode == ArchiveMode::Store; }
    // Writes out the buffer of a store archive and flushes the stream.
    void close();

    // --- writing ---
    virtual CXArchive& out(std::wstring_view name, const std::vector<std::uint8_t>& bytes);
    virtual CXArchive& out(std::wstring_view name, const std::vector<std::wstring>& strings);
    virtual CXArchive& out(const Header& header);
    // An object with its class, a back reference when already written, or null.
    virtual CXArchive& out(Persistent* object);
    virtual CXArchive& out(const char* className, Persistent* object);
    // The object's own data inline, without class information.
    virtual CXArchive& out(std::wstring_view name, Persistent& object);
    virtual CXArchive& out(std::wstring_view name, const CFileTime& value);
    virtual CXArchive& out(std::wstring_view name, const CTime& value);
    virtual CXArchive& out(std::wstring_view name, bool value);
    virtual CXArchive& out(std::wstring_view name, std::uint32_t value);
    virtual CXArchive& out(std::wstring_view name, wchar_t value);
    virtual CXArchive& out(std::wstring_view name, char value);
    virtual CXArchive& out(std::wstring_view name, std::int16_t value);
    virtual CXArchive& out(std::wstring_view name, std::int32_t value);
    virtual CXArchive& out(std::wstring_view name, std::uint64_t value);
    virtual CXArchive& out(std::wstring_view name, std::int64_t value);
    virtual CXArchive& out(std::wstring_view name, double value);
    virtual CXArchive& out(std::wstring_view name, float value);
    virtual CXArchive& out(std::wstring_view name, std::uint16_t value);
    virtual CXArchive& out(std::wstring_view name, std::uint8_t value);
    virtual CXArchive& out(std::wstring_view name, const std::wstring& value);
    // A literal must not fall through to out(name, bool).
    CXArchive& out(std::wstring_view name, const wchar_t* value) { return out(name, std::wstring(value)); }
    template <typename T> CXArchive& out(const std::unique_ptr<T>& object)
    {
        return out(static_cast<Persistent*>(object.get()));
    }
    template <typename T> CXArchive& out(const std::shared_ptr<T>& object)
    {
        return out(static_cast<Persistent*>(object.get()));
    }
    virtual void tail();
    // The bytes as they are, without a count.
    virtual CXArchive& outBytes(std::wstring_view name, const void* data, std::size_t size);
    virtual bool nest(std::wstring_view name);
    virtual void unnest();

    // --- reading ---
    // The array is replaced by the stored bytes.
    virtual CXArchive& in(std::wstring_view name, std::vector<std::uint8_t>& bytes);
    // The stored strings are appended.
    virtual CXArchive& in(std::wstring_view name, std::vector<std::wstring>& strings);
    virtual CXArchive& in(Header& header);
    // Null, a new object (the caller owns it) or, for the shared form, a back reference.
    CXArchive& in(std::unique_ptr<Persistent>& object);
    CXArchive& in(std::shared_ptr<Persistent>& object);
    CXArchive& in(std::wstring_view name, const char* className, std::unique_ptr<Persistent>& object);
    CXArchive& in(std::wstring_view name, const char* className, std::shared_ptr<Persistent>& object);
    // As above, failing with badClass when the stored object is not a T.
    template <typename T> CXArchive& in(std::unique_ptr<T>& object);
    virtual CXArchive& in(std::wstring_view name, Persistent& object);
    virtual CXArchive& in(std::wstring_view name, bool& value);
    virtual CXArchive& in(std::wstring_view name, CFileTime& value);
    virtual CXArchive& in(std::wstring_view name, CTime& value);
    virtual CXArchive& in(std::wstring_view name, std::uint32_t& value);
    virtual CXArchive& in(std::wstring_view name, wchar_t& value);
    virtual CXArchive& in(std::wstring_view name, char& value);
    virtual CXArchive& in(std::wstring_view name, std::int16_t& value);
    virtual CXArchive& in(std::wstring_view name, std::int32_t& value);
    virtual CXArchive& in(std::wstring_view name, std::uint64_t& value);
    virtual CXArchive& in(std::wstring_view name, std::int64_t& value);
    virtual CXArchive& in(std::wstring_view name, double& value);
    virtual CXArchive& in(std::wstring_view name, float& value);
    virtual CXArchive& in(std::wstring_view name, std::uint16_t& value);
    virtual CXArchive& in(std::wstring_view name, std::uint8_t& value);
    virtual CXArchive& in(std::wstring_view name, std::wstring& value);
    // 8-bit text in the ANSI code page (wide stored strings are converted to it).
    virtual CXArchive& in(std::wstring_view name, std::string& value);
    // Exactly size raw bytes (binary form); the XML form reads what its element holds.
    virtual CXArchive& inBytes(std::wstring_view name, std::vector<std::uint8_t>& data, std::size_t size);
    // Whether the next value read under that name is stored at all: always in the binary form
    // (data that ends fails the read itself); in the XML form, whether the next element is it.
    // Lets readers of counted lists stop where the data ends instead of reading defaults.
    [[nodiscard]] virtual bool hasElement(std::wstring_view /*name*/) { return true; }
    // Loading: whether the group the last nest opened holds another element before its end.
    // Never in the binary form, whose groups are counted and have no end of their own.
    [[nodiscard]] virtual bool hasMoreInNest() { return false; }

    // --- state objects consult while they archive themselves ---
    // Schema of the object being read (its stored schema; NO_SCHEMA outside objects).
    [[nodiscard]] std::uint32_t getObjectSchema() const { return m_objectSchema; }
    void setObjectSchema(std::uint32_t schema) { m_objectSchema = schema; }
    [[nodiscard]] std::uint32_t getCurrentSchema() const { return m_currentSchema; }
    void setCurrentSchema(std::uint32_t schema) { m_currentSchema = schema; }
    [[nodiscard]] std::vector<std::shared_ptr<TemplateBinding>>& getPlaceholders() { return m_placeholders; }
    [[nodiscard]] const std::shared_ptr<SerializationFilter>& getFilter() const { return m_filter; }
    void setFilter(std::shared_ptr<SerializationFilter> filter) { m_filter = std::move(filter); }
    [[nodiscard]] bool getForceNewIds() const { return m_forceNewIds; }
    void setForceNewIds(const bool& forceNewIds) { m_forceNewIds = forceNewIds; }
    [[nodiscard]] bool getIncludeExternals() const { return m_includeExternals; }
    void setIncludeExternals(bool includeExternals) { m_includeExternals = includeExternals; }
    // Masked when the archive is an export for people to read: secret values are stored masked.
    [[nodiscard]] Secrets getSecrets() const { return m_secrets; }
    void setSecrets(Secrets secrets) { m_secrets = secrets; }
    // What items could not bring along while they were read (a missing template the user chose
    // to go on without); the document shows them once after the load.
    [[nodiscard]] std::vector<std::wstring>& getLoadWarnings() { return m_loadWarnings; }
    void addLoadWarning(std::wstring warning) { m_loadWarnings.push_back(std::move(warning)); }
    // The document whose items are read (they take it as theirs) or written; not owned, may be null.
    [[nodiscard]] ScriptDocument* getDocument() const { return m_document; }
    void setDocument(ScriptDocument* document) { m_document = document; }

    static log4cpp::Category& log;

protected:
    enum class Ownership { Unique, Shared };
    struct ObjectSlot {
        std::unique_ptr<Persistent> unique;
        std::shared_ptr<Persistent> shared;
    };
    // Reads one object. className is null for in(object); name is then ignored as well.
    virtual void readObject(std::wstring_view name, const char* className, Ownership ownership, ObjectSlot& slot);
    // Counts the nesting of objects being read (failing past MAX_OBJECT_DEPTH) and, with
    // RestoreSchema::Yes, puts the object schema back on the way out.
    enum class RestoreSchema { No, Yes };
    class DepthGuard {
    public:
        DepthGuard(CXArchive& archive, RestoreSchema restore);
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
        ~DepthGuard();

    private:
        CXArchive& m_archive;
        std::uint32_t m_schema;
        RestoreSchema m_restore;
    };
    // A new object of the class, or badClass when the class is abstract.
    [[nodiscard]] static std::unique_ptr<Persistent> createObject(const RuntimeClass& runtimeClass);
    // Hands a new object to the slot in the form asked for and lets it read itself.
    void readInto(std::unique_ptr<Persistent> object, Ownership ownership, ObjectSlot& slot);

    // Buffered raw access to the stream. Reading past the end throws endOfFile.
    void writeRaw(const void* data, std::size_t size);
    void readRaw(void* data, std::size_t size);
    template <typename T> void writeValue(T value) { writeRaw(&value, sizeof value); }
    template <typename T> T readValue()
    {
        T value {};
        readRaw(&value, sizeof value);
        return value;
    }
    // Makes at least n bytes available at the read position when the data holds them; returns
    // how many are available (fewer only at the end of the data).
    std::size_t fillBuffer(std::size_t n);
    [[nodiscard]] char* readPosition() { return m_buffer.data() + m_cur; }
    [[nodiscard]] std::size_t available() const { return m_end - m_cur; }
    void advance(std::size_t n) { m_cur += n; }
    // The line (from 1) of the next byte to read, for messages about a damaged text form.
    [[nodiscard]] std::size_t readLine() const;
    void checkLoading() const;
    void checkStoring() const;
    [[nodiscard]] std::wstring readCountedString();
    [[nodiscard]] std::u16string readUnits(std::size_t count);
    [[nodiscard]] std::string readNarrow(std::size_t count);

private:
    // One numbered entry of a load archive: a class, or an object and how it was handed out.
    struct LoadEntry {
        const RuntimeClass* runtimeClass = nullptr; // set for class entries
        std::shared_ptr<Persistent> shared; // set for objects read in shared form
        bool isObject = false;
        bool isComplete = false; // an object's data has been read (references to it may follow)
    };
    // Reads count units in steps, so memory grows only with the data actually present.
    template <typename String> [[nodiscard]] String readChunked(std::size_t count);
    [[nodiscard]] std::uint32_t readCount();
    void writeCount(std::uint32_t count);
    [[nodiscard]] const RuntimeClass& readClassRecord();
    void writeObjectTag(std::uint32_t index, bool classTag);
    void flushBuffer();

    ByteStream& m_stream;
    ArchiveMode m_mode;
    std::vector<char> m_buffer;
    std::size_t m_cur = 0; // load: next byte to read
    std::size_t m_linesDropped = 0; // load: line ends among the bytes already dropped from the buffer
    std::size_t m_end = 0; // load: end of buffered data; store: bytes buffered
    bool m_atEnd = false;

    std::uint32_t m_objectSchema = NO_SCHEMA;
    int m_depth = 0;
    // Store: class and object numbers written so far (classes keyed by their RuntimeClass).
    std::unordered_map<const void*, std::uint32_t> m_written;
    std::uint32_t m_writtenCount = 0;
    // Load: every class and object read, by number minus 1; remembered schemas of versionable classes.
    std::vector<LoadEntry> m_loaded;
    std::unordered_map<const RuntimeClass*, std::uint32_t> m_storedSchemas;

    std::vector<std::shared_ptr<TemplateBinding>> m_placeholders;
    std::shared_ptr<SerializationFilter> m_filter;
    std::uint32_t m_currentSchema = NO_SCHEMA;
    bool m_forceNewIds = false;
    bool m_includeExternals = false;
    Secrets m_secrets = Secrets::Kept;
    ScriptDocument* m_document = nullptr;
    std::vector<std::wstring> m_loadWarnings;
};

template <typename T> CXArchive& CXArchive::in(std::unique_ptr<T>& object)
{
    std::unique_ptr<Persistent> read;
    in(read);
    if (read && !dynamic_cast<T*>(read.get()))
        throw ArchiveException(ArchiveException::badClass, L"A stored object is not of the kind expected here");
    object.reset(static_cast<T*>(read.release()));
    return *this;
}

// Writes the value when storing, reads it when loading: one call serves both directions.
template <typename T> void archiveValue(CXArchive& archive, std::wstring_view name, T& value)
{
    if (archive.isStoring())
        archive.out(name, value);
    else
        archive.in(name, value);
}

} // namespace ostrel
