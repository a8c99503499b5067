#pragma once
// Small persistent classes that the archive tests store and read.

#include "core/archive/CXArchive.h"
#include "core/archive/Persistent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

// A named value: a string and an integer, like the document's variables.
class ArchiveValue : public Persistent {
    OSTREL_DECLARE_SERIAL(ArchiveValue)
public:
    ArchiveValue() = default;
    ArchiveValue(std::wstring name, std::int32_t number)
        : m_name(std::move(name))
        , m_number(number)
    {
    }
    void Serialize(CXArchive& archive) override;

    std::wstring m_name;
    std::int32_t m_number = 0;
    std::uint32_t m_schemaSeen = 0; // the archive's object schema while this object was read
};

// Stands in for the document's variable in the worked examples: registered under an 8-letter
// name with schema 1, so its class record has the same layout as the variable's.
class ExampleVariable : public ArchiveValue {
    OSTREL_DECLARE_SERIAL(ExampleVariable)
public:
    using ArchiveValue::ArchiveValue;
};
inline constexpr char EXAMPLE_CLASS_NAME[] = "TestVari";

// A versionable class (current schema 3) that reads "extra" only from schema 3 on.
class ArchiveVersioned : public Persistent {
    OSTREL_DECLARE_SERIAL(ArchiveVersioned)
public:
    void Serialize(CXArchive& archive) override;

    std::int32_t m_base = 0;
    std::int32_t m_extra = 0;
    std::uint32_t m_schemaSeen = 0;
};

// A node with owned children, written as a group between nest and unnest.
class ArchiveNode : public Persistent {
    OSTREL_DECLARE_SERIAL(ArchiveNode)
public:
    void Serialize(CXArchive& archive) override;

    std::wstring m_label;
    std::vector<std::unique_ptr<ArchiveNode>> m_children;
};

// Holds objects that may be shared (read in the shared form).
class ArchiveHolder : public Persistent {
    OSTREL_DECLARE_SERIAL(ArchiveHolder)
public:
    void Serialize(CXArchive& archive) override;

    std::shared_ptr<Persistent> m_first;
    std::shared_ptr<Persistent> m_second;
};

// A class that must not be archived (schema 0xFFFF).
class ArchiveUnstorable : public Persistent {
    OSTREL_DECLARE_SERIAL(ArchiveUnstorable)
public:
    void Serialize(CXArchive&) override { }
};

} // namespace ostrel::test

#include "core/archive/ByteStream.h"

#include <functional>
#include <iomanip>
#include <sstream>

namespace ostrel::test {

// "FF FE 01" -> bytes.
inline std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    return bytes;
}

inline std::string toHex(const std::vector<std::uint8_t>& bytes)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out << (i ? " " : "") << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << int { bytes[i] };
    return out.str();
}

// The bytes a store archive of type A holds after `write` and close.
template <typename A = CXArchive> std::vector<std::uint8_t> store(const std::function<void(CXArchive&)>& write)
{
    CByteArrayStream stream;
    {
        A archive(stream, ArchiveMode::Store);
        write(archive);
        archive.close();
    }
    return stream.detach();
}

// Reads the bytes with a load archive of type A.
template <typename A = CXArchive>
void load(std::vector<std::uint8_t> bytes, const std::function<void(CXArchive&)>& read)
{
    CByteArrayStream stream(std::move(bytes));
    A archive(stream, ArchiveMode::Load);
    read(archive);
}

} // namespace ostrel::test
