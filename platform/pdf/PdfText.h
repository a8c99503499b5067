#pragma once
// The text of PDF documents, for searches over what a browser shows. poppler appears only in
// module/PopplerText.cpp, the module libostrel_pdf.so loaded at the first call (PdfModule.h).
// Blocks; any thread (each call reads its own document).

#include <string>
#include <string_view>

namespace ostrel::pdf {

// The text of every page in page order, one line feed after each page; empty for bytes that are
// no PDF, a damaged or encrypted one (logged). Never throws for bad input; throws
// GenericException when the module cannot be loaded.
[[nodiscard]] std::wstring extractText(std::string_view bytes);

} // namespace ostrel::pdf
