/*
 * Compiles stylesheets, runs them and saves results, leaving the XSLT work to a module loaded at
 * run time. Both load functions keep the module's compiled stylesheet in Impl, transform hands it
 * back to the module with the XML, and transformToFile writes what transform returns.
 */
#include "platform/xslt/Stylesheet.h"

#include "base/GenericException.h"
#include "base/LoadableModule.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "base/UniqueFd.h"
#include "platform/xslt/XsltError.h"
#include "platform/xslt/XsltModule.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ostrel::xslt {

log4cpp::Category& Stylesheet::log = logCategory("Stylesheet");

namespace {

const XsltFunctions& xsltModule()
{
    // The module is loaded at the first call and reused afterwards. Threads arriving together wait
    // for that one load, and if it throws, the next call tries again.
    static const XsltFunctions& module = loadModule<XsltFunctions>(XSLT_MODULE_FILE, XSLT_MODULE_ENTRY);
    return module;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the loop drops what went out and goes on; a
        // call interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The error number is passed by value because path.string() could change errno before strerror
// reads it.
[[noreturn]] void throwOutputError(const std::filesystem::path& path, int error)
{
    throw XsltError(XsltError::Kind::Output, path.string(), std::strerror(error));
}

void appendToFile(const std::filesystem::path& path, std::string_view bytes)
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    // close can report a late write error, so its failure counts too. Bytes appended before a
    // failure stay in the file.
    if (file.get() < 0 || !writeAll(file.get(), bytes) || !file.close())
        throwOutputError(path, errno);
}

// The one atomic save: beside the old file, synced, then renamed over it.
void replaceFile(const std::filesystem::path& path, std::string_view bytes)
{
    try {
        MiscUtils::writeFileReplacing(path, bytes);
    } catch (const GenericException& error) {
        throw XsltError(XsltError::Kind::Output, path.string(), toUtf8(error.getMessage()));
    }
}

} // namespace

struct Stylesheet::Impl {
    std::shared_ptr<const CompiledStylesheet> compiled;
};

Stylesheet::Stylesheet(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

// These are defaulted here because unique_ptr needs the complete Impl to delete it. A moved-from
// Stylesheet holds no Impl and must not transform.
Stylesheet::Stylesheet(Stylesheet&&) noexcept = default;
Stylesheet& Stylesheet::operator=(Stylesheet&&) noexcept = default;
Stylesheet::~Stylesheet() = default;

Stylesheet Stylesheet::loadFile(const std::filesystem::path& path)
{
    return Stylesheet(std::make_unique<Impl>(Impl { xsltModule().loadFile(path) }));
}

Stylesheet Stylesheet::loadMemory(std::string_view xsl, const std::string& baseUrl)
{
    return Stylesheet(std::make_unique<Impl>(Impl { xsltModule().loadMemory(xsl, baseUrl) }));
}

std::string Stylesheet::transform(std::string_view xml, const Parameters& parameters) const
{
    return xsltModule().transform(*m_impl->compiled, xml, parameters);
}

void Stylesheet::transformToFile(
    std::string_view xml, const std::filesystem::path& path, WriteMode mode, const Parameters& parameters) const
{
    // The transformation runs before the file is opened, so its failure leaves the file untouched.
    const std::string output = transform(xml, parameters);
    if (mode == WriteMode::Append)
        appendToFile(path, output);
    else
        replaceFile(path, output);
    logDebug(log, L"Wrote the transformation result to %s", path.string());
}

} // namespace ostrel::xslt
