/*
 * Reads arbitrary bytes as an archive of test objects, stores what was read, and aborts if that
 * output does not read back and store to identical bytes. The two entry points give detail::check
 * a reader and a writer for the binary or the XML form, and each pair must agree on the layout of
 * header, objects and closing null. The three Persistent classes supply the contents. An
 * ArchiveException on the input is an ordinary refusal; other exceptions leave the check uncaught.
 */
#pragma once
// Persistent classes the archive fuzz targets read, and the checks they run (shared with the
// tests that replay the seeds and findings): every kind of value, owned children in a
// group, shared members and a versionable schema. Included by one fuzz target each.

#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/archive/CXMLArchive.h"
#include "core/archive/Persistent.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::fuzz {

// Carries the plain values: text, numbers of several widths, a flag, a time, a list of strings and
// raw bytes.
class FuzzValue : public Persistent {
    OSTREL_DECLARE_SERIAL(FuzzValue)
public:
    void Serialize(CXArchive& ar) override
    {
        // The two branches mirror each other field by field; a field added to one of them alone
        // would make loading and storing disagree.
        if (ar.isStoring()) {
            ar.out(L"text", m_text).out(L"number", m_number).out(L"flag", m_flag).out(L"real", m_real);
            ar.out(L"small", m_small).out(L"byte", m_byte).out(L"unsigned", m_unsigned).out(L"time", m_time);
            ar.out(L"list", m_list).out(L"bytes", m_bytes);
        } else {
            ar.in(L"text", m_text).in(L"number", m_number).in(L"flag", m_flag).in(L"real", m_real);
            ar.in(L"small", m_small).in(L"byte", m_byte).in(L"unsigned", m_unsigned).in(L"time", m_time);
            ar.in(L"list", m_list).in(L"bytes", m_bytes);
        }
    }

private:
    std::wstring m_text;
    std::int32_t m_number = 0;
    bool m_flag = false;
    double m_real = 0;
    std::int16_t m_small = 0;
    std::uint8_t m_byte = 0;
    std::uint32_t m_unsigned = 0;
    CTime m_time;
    std::vector<std::wstring> m_list;
    std::vector<std::uint8_t> m_bytes;
};

// A labelled tree: a node owns its children through Persistent pointers, so a child may itself be
// a node.
class FuzzNode : public Persistent {
    OSTREL_DECLARE_SERIAL(FuzzNode)
public:
    void Serialize(CXArchive& ar) override
    {
        if (ar.isStoring()) {
            // The count goes ahead of the group because the loading branch needs it to know how
            // many children to ask for.
            ar.out(L"label", m_label).out(L"count", static_cast<std::int32_t>(m_children.size()));
            ar.nest(L"children");
            for (const auto& child : m_children)
                ar.out(child);
            ar.unnest();
            ar.out(L"stamp", m_stamp);
            return;
        }
        const std::uint32_t schema = ar.getObjectSchema(); // captured before children change it
        std::int32_t count = 0;
        ar.in(L"label", m_label).in(L"count", count);
        if (ar.nest(L"children")) {
            // The count comes from the input: zero or a negative one reads no children, and the
            // list grows one child at a time instead of being sized from it up front.
            for (std::int32_t i = 0; i < count; ++i) {
                std::unique_ptr<Persistent> child;
                ar.in(child);
                // A null child is kept like the others, so that the number of entries matches the
                // number read.
                m_children.push_back(std::move(child));
            }
        }
        ar.unnest();
        // At schema 1 no stamp is read and the member keeps its default. Storing writes it
        // regardless, so such a node comes out with a field its input did not have.
        if (schema >= 2)
            ar.in(L"stamp", m_stamp);
    }

private:
    std::wstring m_label;
    std::vector<std::unique_ptr<Persistent>> m_children;
    CFileTime m_stamp;
};

// Two shared references, for archives in which both name the same object.
class FuzzHolder : public Persistent {
    OSTREL_DECLARE_SERIAL(FuzzHolder)
public:
    void Serialize(CXArchive& ar) override
    {
        if (ar.isStoring())
            ar.out(m_first).out(m_second);
        else
            ar.in(m_first).in(m_second);
    }

private:
    std::shared_ptr<Persistent> m_first;
    std::shared_ptr<Persistent> m_second;
};

// FuzzNode alone is at schema 2 and versionable, which is what lets its Serialize meet older data
// and branch on the schema.
OSTREL_IMPLEMENT_SERIAL(FuzzValue, "FuzzValue", 1)
OSTREL_IMPLEMENT_SERIAL(FuzzNode, "FuzzNode", 2 | VERSIONABLE_SCHEMA)
OSTREL_IMPLEMENT_SERIAL(FuzzHolder, "FuzzHolder", 1)

namespace detail {

inline std::vector<std::shared_ptr<Persistent>> readAllBinary(
    std::vector<std::uint8_t> bytes, CXArchive::Header& header)
{
    CByteArrayStream stream(std::move(bytes));
    CXArchive ar(stream, ArchiveMode::Load);
    ar.in(header);
    std::vector<std::shared_ptr<Persistent>> objects;
    // Reads at most 8 objects; a null one ends the list sooner.
    for (int i = 0; i < 8; ++i) {
        std::shared_ptr<Persistent> object;
        ar.in(object);
        if (!object)
            break;
        objects.push_back(std::move(object));
    }
    return objects;
}

inline std::vector<std::uint8_t> storeAllBinary(
    const std::vector<std::shared_ptr<Persistent>>& objects, const CXArchive::Header& header)
{
    CByteArrayStream stream;
    {
        // The inner block destroys the archive before the stream it writes to gives up its bytes.
        CXArchive ar(stream, ArchiveMode::Store);
        ar.out(header);
        for (const auto& object : objects)
            ar.out(object);
        // The end mark for the reader. After 3 objects the fourth read returns this null and
        // stops; after 8 the reader's limit stops it first.
        ar.out(static_cast<Persistent*>(nullptr));
        ar.close();
    }
    return stream.detach();
}

// Takes objects as unique pointers where the binary reader takes shared ones, so the two checks
// cover both kinds of ownership.
inline std::vector<std::unique_ptr<Persistent>> readAllXml(std::vector<std::uint8_t> bytes, CXArchive::Header& header)
{
    CByteArrayStream stream(std::move(bytes));
    CXMLArchive ar(stream, ArchiveMode::Load);
    ar.in(header);
    std::vector<std::unique_ptr<Persistent>> objects;
    if (ar.nest(L"Objects")) {
        for (int i = 0; i < 8; ++i) {
            std::unique_ptr<Persistent> object;
            ar.in(object);
            if (!object)
                break;
            objects.push_back(std::move(object));
        }
    }
    ar.unnest();
    return objects;
}

inline std::vector<std::uint8_t> storeAllXml(
    const std::vector<std::unique_ptr<Persistent>>& objects, const CXArchive::Header& header)
{
    CByteArrayStream stream;
    {
        CXMLArchive ar(stream, ArchiveMode::Store);
        ar.out(header);
        ar.nest(L"Objects");
        for (const auto& object : objects)
            ar.out(object);
        // Written before unnest() because the reader looks for the null while it is still inside
        // "Objects".
        ar.out(static_cast<Persistent*>(nullptr));
        ar.unnest();
        ar.tail();
        ar.close();
    }
    return stream.detach();
}

} // namespace detail

namespace detail {
// Reads the bytes; false when the archive refuses them. When they read, stores the objects again
// and checks that our own output reads back and stores to the same bytes (aborting otherwise).
template <typename Objects, typename Read, typename Store>
bool check(const std::uint8_t* data, std::size_t size, Read read, Store store)
{
    CXArchive::Header header;
    Objects objects;
    try {
        objects = read(std::vector<std::uint8_t>(data, data + size), header);
    } catch (const ArchiveException&) {
        return false;
    }
    // The first output is compared with the second, not with the input, which may differ from
    // both: it can hold objects past the limit of 8 or a node at schema 1.
    const auto stored = store(objects, header);
    CXArchive::Header again;
    const auto reread = read(stored, again);
    if (store(reread, again) != stored)
        std::abort();
    return true;
}
} // namespace detail

// A binary archive: header, then objects up to a null one.
inline bool checkBinaryArchive(const std::uint8_t* data, std::size_t size)
{
    // Objects occurs in no parameter of check, so it has to be named here; Read and Store are
    // deduced.
    return detail::check<std::vector<std::shared_ptr<Persistent>>>(
        data, size, detail::readAllBinary, detail::storeAllBinary);
}

// An XML archive: header, then objects up to a null one in an "Objects" group.
inline bool checkXmlArchive(const std::uint8_t* data, std::size_t size)
{
    return detail::check<std::vector<std::unique_ptr<Persistent>>>(data, size, detail::readAllXml, detail::storeAllXml);
}

} // namespace ostrel::fuzz
