#pragma once
// Base of every object that archives write and read by class name: script items, summaries,
// variables, data sources, writers, results of load-test workers. Each such class registers
// itself once (OSTREL_IMPLEMENT_SERIAL) under the exact name stored in files, misspellings
// included, with its schema number.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class CXArchive;
class Persistent;

// Marks a class that accepts objects stored under an older schema (its Serialize asks the
// archive for the stored schema).
inline constexpr std::uint32_t VERSIONABLE_SCHEMA = 0x80000000u;
// Schema of a class whose objects cannot be archived.
inline constexpr std::uint32_t NOT_SERIALIZABLE_SCHEMA = 0xFFFFu;

// What the registry knows of one class.
struct RuntimeClass {
    std::string name; // as stored in files
    std::uint32_t schema = 0; // current schema, with VERSIONABLE_SCHEMA when versionable
    std::unique_ptr<Persistent> (*create)() = nullptr; // null for abstract classes
    const RuntimeClass* base = nullptr; // the registered base class, for lookups along the class chain

    [[nodiscard]] std::uint32_t currentSchema() const { return schema & ~VERSIONABLE_SCHEMA; }
    [[nodiscard]] bool isVersionable() const { return (schema & VERSIONABLE_SCHEMA) != 0; }
};

class Persistent {
public:
    Persistent() = default;
    Persistent(const Persistent&) = default;
    Persistent& operator=(const Persistent&) = default;
    virtual ~Persistent();

    [[nodiscard]] virtual const RuntimeClass& getRuntimeClass() const = 0;
    // Writes or reads the object's own data, in one fixed order, through the archive.
    virtual void Serialize(CXArchive& archive) = 0;
    [[nodiscard]] bool isKindOf(std::string_view className) const { return getRuntimeClass().name == className; }
};

// Registry of the classes that archives create by name. Registration happens during static
// initialisation, one class at a time; lookups afterwards need no lock.
class ClassRegistry {
public:
    // Adds a class; a second class under the same name replaces nothing and returns false.
    static bool add(const RuntimeClass& runtimeClass);
    // The class registered under exactly that name, or null.
    [[nodiscard]] static const RuntimeClass* find(std::string_view name);
    // A new object of the named class, or null when the name is unknown or the class abstract.
    [[nodiscard]] static std::unique_ptr<Persistent> create(std::string_view name);
    // Every registered class, ordered by name.
    [[nodiscard]] static std::vector<const RuntimeClass*> getAll();
};

} // namespace ostrel

// In the class body:   OSTREL_DECLARE_SERIAL(Step)
#define OSTREL_DECLARE_SERIAL(Class)                                                                                   \
public:                                                                                                                \
    static const ::ostrel::RuntimeClass s_runtimeClass;                                                                \
    [[nodiscard]] const ::ostrel::RuntimeClass& getRuntimeClass() const override { return s_runtimeClass; }            \
                                                                                                                       \
private:

// In the class's source file:   OSTREL_IMPLEMENT_SERIAL(Step, "Step", 4 | VERSIONABLE_SCHEMA)
// An optional last argument names the registered base class (&Playable::s_runtimeClass), so that
// lookups by class (the property registry) also find what the base class registered.
#define OSTREL_IMPLEMENT_SERIAL(Class, Name, Schema, ...)                                                              \
    const ::ostrel::RuntimeClass Class::s_runtimeClass { Name, (Schema),                                               \
        []() -> std::unique_ptr<::ostrel::Persistent> { return std::make_unique<Class>(); }, __VA_ARGS__ };            \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool s_registered_##Class = ::ostrel::ClassRegistry::add(Class::s_runtimeClass);            \
    }

// For abstract classes that are still named in files (no objects are created from them).
#define OSTREL_IMPLEMENT_ABSTRACT_SERIAL(Class, Name, Schema, ...)                                                     \
    const ::ostrel::RuntimeClass Class::s_runtimeClass { Name, (Schema), nullptr, __VA_ARGS__ };                       \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool s_registered_##Class = ::ostrel::ClassRegistry::add(Class::s_runtimeClass);            \
    }
