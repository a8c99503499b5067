#pragma once
// The document writers that may be named in a script (a save item's writer class). A name from a
// file only ever creates one of these: never an arbitrary class of the archive registry. Each
// writer registers itself beside its class with OSTREL_REGISTER_WRITER.

#include "core/report/DocumentWriter.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class DocumentWriters {
public:
    using Factory = std::unique_ptr<DocumentWriter> (*)();

    // Adds a writer under its run-time class name; a second one under the same name is refused.
    static bool add(std::string_view className, Factory factory);
    // A new writer of that class, or null when no writer is registered under the name.
    [[nodiscard]] static std::unique_ptr<DocumentWriter> create(std::string_view className);
};

} // namespace ostrel

// In the writer's source file, after OSTREL_IMPLEMENT_SERIAL: OSTREL_REGISTER_WRITER(XmlWriter)
#define OSTREL_REGISTER_WRITER(Class)                                                                                  \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool s_writerRegistered_##Class                                                             \
        = ::ostrel::DocumentWriters::add(Class::s_runtimeClass.name,                                                   \
            []() -> std::unique_ptr<::ostrel::DocumentWriter> { return std::make_unique<Class>(); });                  \
    }
