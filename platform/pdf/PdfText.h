#pragma once
// The text of PDF documents, for searches over what a browser shows. poppler appears only in
// PdfText.cpp. Blocks; any thread (each call reads its own document).

#include <string>
#include <string_view>

namespace ostrel::pdf {

// The text of every page in page order, one line feed after each page; empty for bytes that are
// no PDF, a damaged or encrypted one (logged). Never throws for bad input.
[[nodiscard]] std::wstring extractText(std::string_view bytes);

} // namespace ostrel::pdf
