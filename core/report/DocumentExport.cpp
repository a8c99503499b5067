/*
 * Runs a writer into memory and then puts the bytes into a file, either directly through
 * writeBytes or through a stylesheet. appendTransformed builds on exportToFile: it exports to a
 * temporary file, reads that back and adds it to the caller's output. Failures are logged where
 * they are noticed and passed on as exceptions, except a failed removal of the temporary file,
 * which only gives a warning.
 */
#include "core/report/DocumentExport.h"

#include "core/report/DocumentWriter.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "base/TempFile.h"
#include "core/report/XslUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ostrel {

log4cpp::Category& DocumentExport::log = logCategory("DocumentExport");

namespace {

constexpr std::wstring_view EXPORTING_TO_FILE = L"Exporting to file %s";
constexpr std::wstring_view WRITER_FAILED = L"Writer failed to document %s: %s";
constexpr std::wstring_view WRITER_RETURNED = L"Export writer returned %d bytes";
constexpr std::wstring_view FILTERING = L"Filtering output through stylesheet %s";
constexpr std::wstring_view CREATE_FAILED = L"Create of file failed:  %s";
constexpr std::wstring_view TO_TEMP_FILE = L"Exporting document to temp file %s";
constexpr std::wstring_view EXPORTED_TO_TEMP = L"Exported report successfully to temp file %s";
constexpr std::wstring_view READ_TEMP = L"Read temp file %s successfully";
constexpr std::wstring_view READ_TEMP_FAILED = L"Unable to read report from temp file: %s";
constexpr std::wstring_view REMOVE_FAILED = L"Unable to remove temporary file %s used for downloaded transfer";

void writeBytes(const std::filesystem::path& file, const std::string& bytes, xslt::WriteMode mode)
{
    if (mode != xslt::WriteMode::Append) {
        // A new report replaces the old one as a save does: a failure half-way keeps the old.
        try {
            MiscUtils::writeFileReplacing(file, bytes);
        } catch (const GenericException& error) {
            // Rewrapped so that a failed replace and a failed append carry the same message
            // prefix.
            const GenericException failure(CREATE_FAILED, error.getMessage());
            logWarn(DocumentExport::log, L"%s", failure.getMessage());
            throw failure;
        }
        return;
    }
    // O_APPEND puts each write at the current end of the file, and O_CREAT lets an append start a
    // file that does not exist yet.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND;
    const int fd = ::open(file.c_str(), flags, 0666);
    bool ok = fd >= 0;
    std::string_view rest(bytes);
    // write may take only part of the bytes: if 4096 of 10000 are taken, the next round offers the
    // remaining 5904. A call interrupted by a signal is repeated with the same rest.
    while (ok && !rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Keeps the error of a failed write, because close may change errno before the message is
    // built.
    const int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok)
        ok = false;
    if (!ok) {
        const GenericException failure(CREATE_FAILED, std::strerror(error));
        logWarn(DocumentExport::log, L"%s", failure.getMessage());
        throw failure;
    }
}

} // namespace

void DocumentExport::exportToFile(DocumentWriter& writer, ExportSource& document, const std::filesystem::path& file,
    const std::filesystem::path& stylesheet, xslt::WriteMode mode, const xslt::Parameters& parameters)
{
    logInfo(log, EXPORTING_TO_FILE, file.string());
    std::string bytes;
    try {
        // The whole document is in memory before the target file is touched, so a writer that
        // fails leaves an existing file as it was.
        writer.write(document, bytes);
    } catch (const GenericException& error) {
        logError(log, WRITER_FAILED, file.string(), error.getMessage());
        throw;
    }
    logDebug(log, WRITER_RETURNED, bytes.size());
    if (stylesheet.empty()) {
        writeBytes(file, bytes, mode);
        return;
    }
    logInfo(log, FILTERING, stylesheet.string());
    const xslt::Stylesheet xsl = XslUtils::LoadXsl(stylesheet);
    XslUtils::TransformToFile(xsl, bytes, file, mode, parameters);
}

void DocumentExport::appendTransformed(DocumentWriter& writer, ExportSource& document,
    const std::filesystem::path& stylesheet, std::string& output, log4cpp::Category& log,
    const xslt::Parameters& parameters)
{
    TempFile temporary;
    logInfo(log, TO_TEMP_FILE, temporary.path().string());
    // Lines logged inside this call go to the class's own category, not to the one the caller
    // passed.
    exportToFile(writer, document, temporary.path(), stylesheet, xslt::WriteMode::Replace, parameters);
    logDebug(log, EXPORTED_TO_TEMP, temporary.path().string());
    try {
        // The output is changed only here, after the export has succeeded; an exception before
        // this leaves it as the caller gave it.
        output += temporary.read();
    } catch (const GenericException& error) {
        const std::wstring message = format(READ_TEMP_FAILED, error.getMessage());
        logError(log, L"%s", message);
        throw GenericException(message);
    }
    logDebug(log, READ_TEMP, temporary.path().string());
    // The output already holds the full text by now, so a failed removal does not fail the export.
    if (!temporary.remove())
        logWarn(log, REMOVE_FAILED, temporary.path().string());
}

} // namespace ostrel
