/*
 * Runs a caller's archive body against a byte vector, in binary or XML form. Storing and loading
 * pick the archive class in one place, then set the document and handle the header before the
 * body, so both directions keep the same order. Bytes from a store can be patched to carry another
 * schema before they are loaded.
 */
#include "tests/support/ArchiveForms.h"

#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"

#include <gtest/gtest.h>

#include <memory>

namespace ostrel::test {

namespace {
std::unique_ptr<CXArchive> makeArchive(ArchiveForm form, ByteStream& stream, ArchiveMode mode)
{
    if (form == ArchiveForm::Xml)
        return std::make_unique<CXMLArchive>(stream, mode);
    return std::make_unique<CXArchive>(stream, mode);
}
} // namespace

const char* formName(ArchiveForm form) { return form == ArchiveForm::Xml ? "xml" : "binary"; }

std::vector<std::uint8_t> storeArchive(ArchiveForm form, ScriptDocument* document, const ArchiveBody& body)
{
    // The stream is declared outside the inner block so that the archive is closed and destroyed
    // before the bytes are detached.
    CByteArrayStream stream;
    {
        auto archive = makeArchive(form, stream, ArchiveMode::Store);
        archive->setDocument(document);
        archive->out(CXArchive::Header { 3, 2, 1 });
        body(*archive);
        if (form == ArchiveForm::Xml)
            archive->tail();
        archive->close();
    }
    return stream.detach();
}

void loadArchive(ArchiveForm form, std::vector<std::uint8_t> bytes, ScriptDocument* document, const ArchiveBody& body)
{
    CByteArrayStream stream(std::move(bytes));
    auto archive = makeArchive(form, stream, ArchiveMode::Load);
    archive->setDocument(document);
    // Read only to move the stream past it to where the body begins; its values are not checked.
    CXArchive::Header header;
    archive->in(header);
    body(*archive);
}

std::vector<std::uint8_t> forceStoredSchema(
    ArchiveForm form, std::vector<std::uint8_t> bytes, std::string_view className, std::uint32_t schema)
{
    if (form == ArchiveForm::Xml) {
        std::string text = asText(bytes);
        // The space and v=' after the name keep longer names out: for Step, an element StepGroup
        // does not match.
        const std::string open = "<" + std::string(className) + " v='";
        for (std::size_t pos = text.find(open); pos != std::string::npos; pos = text.find(open, pos + 1)) {
            const std::size_t value = pos + open.size();
            text.replace(value, text.find('\'', value) - value, std::to_string(schema));
        }
        return { text.begin(), text.end() };
    }
    // FF FF, schema (u16), name length (u16), name: one record per class in a binary archive.
    std::vector<std::uint8_t> record { 0xFF, 0xFF, 0, 0, static_cast<std::uint8_t>(className.size()), 0 };
    // Bytes 2 and 3 are placeholders for the schema, whose stored value is unknown, so the
    // comparison below skips them. The length's high byte is fixed at 0, so the class name must be
    // shorter than 256 characters.
    record.insert(record.end(), className.begin(), className.end());
    for (std::size_t i = 0; i + record.size() <= bytes.size(); ++i) {
        bool match = bytes[i] == 0xFF && bytes[i + 1] == 0xFF;
        for (std::size_t k = 4; match && k < record.size(); ++k)
            match = bytes[i + k] == record[k];
        if (match) {
            // Low byte first: schema 258 is written as 2, 1.
            bytes[i + 2] = static_cast<std::uint8_t>(schema & 0xFF);
            bytes[i + 3] = static_cast<std::uint8_t>(schema >> 8);
            return bytes;
        }
    }
    ADD_FAILURE() << "no class record of " << className;
    return bytes;
}

std::string asText(const std::vector<std::uint8_t>& bytes) { return { bytes.begin(), bytes.end() }; }

} // namespace ostrel::test
