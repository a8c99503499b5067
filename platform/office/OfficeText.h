#pragma once
// The text of Word and PowerPoint documents, for searches over what a browser shows. The zip and
// XML formats (.docx, .pptx) are read in memory; the older binary ones (.doc, .ppt) are handed to
// a text tool (TextTool.h). Blocks; any thread. Never throws for bad input.

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel::office {

enum class DocumentKind { Word, PowerPoint };

// Bounds on what one zip document may unpack to: a document past them gives what was read
// before the bound was met (logged), so a small download never unpacks to gigabytes.
struct ZipLimits {
    std::size_t entries = 10000; // entries in the zip's table
    std::size_t entryBytes = 32U << 20; // unpacked bytes of one part
    std::size_t totalBytes = 64U << 20; // unpacked bytes of every part read
};

// The text of the runs of a .docx (word/document.xml) or of a .pptx (ppt/slides/slideN.xml in
// slide order), one line feed after each paragraph; empty for bytes that are no such document.
[[nodiscard]] std::wstring openXmlText(std::string_view zipBytes, DocumentKind kind, const ZipLimits& limits = {});

// The text of a .doc or a .ppt through catdoc / catppt (antiword for Word when catdoc cannot be
// started); empty when no tool could read it (logged).
[[nodiscard]] std::wstring binaryText(std::string_view bytes, DocumentKind kind);

} // namespace ostrel::office
