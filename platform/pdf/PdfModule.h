#pragma once
// The table of the PDF module (libostrel_pdf.so, which holds poppler): loaded on the first
// extractText, so that a program that never reads a PDF never maps poppler and its libraries.

#include <string>
#include <string_view>

namespace ostrel::pdf {

struct PdfFunctions {
    std::wstring (*extractText)(std::string_view bytes);
};

inline constexpr const char* PDF_MODULE_FILE = "libostrel_pdf.so";
inline constexpr const char* PDF_MODULE_ENTRY = "ostrelPdfFunctions";

} // namespace ostrel::pdf

// The module's entry (PDF_MODULE_ENTRY): its table, as the const void* the loader calls it through.
extern "C" [[gnu::visibility("default")]] const void* ostrelPdfFunctions();
