/*
 * Reads a PDF held in memory through poppler, gathers the pages' text as UTF-8 and converts it
 * once at the end. The module's entry hands this out through a constant function table.
 */
#include "platform/pdf/PdfModule.h"

#include "base/Logging.h"
#include "base/Text.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <memory>
#include <mutex>

namespace ostrel::pdf {

namespace {

// Made on first use, so logging does not depend on the order in which statics are set up.
log4cpp::Category& category()
{
    static log4cpp::Category& pdfText = logCategory("PdfText");
    return pdfText;
}

// poppler reports damaged input on stderr unless told otherwise: its complaints go to our log.
void onPopplerError(const std::string& message, void*) { logDebug(category(), L"poppler: %s", fromUtf8(message)); }

void routePopplerErrors()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(&onPopplerError, nullptr); });
}

// The text of every page, as PdfText.h says extractText gives it.
std::wstring popplerText(std::string_view bytes)
{
    routePopplerErrors();
    // poppler takes the length as an int, so a larger size could not be passed on.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    // poppler does not copy the bytes; the document ends with this function, while the caller's
    // view must still be valid.
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!document) {
        logWarn(category(), L"The document of %d bytes is no PDF that can be read", static_cast<long>(bytes.size()));
        return {};
    }
    if (document->is_locked()) {
        logWarn(category(), L"The PDF document is encrypted: its text cannot be read");
        return {};
    }
    std::string text;
    for (int i = 0; i < document->pages(); ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        // A page that cannot be made adds no line feed: three pages with the second missing give
        // two.
        if (!page)
            continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        text.append(utf8.begin(), utf8.end());
        text += '\n';
    }
    return fromUtf8(text);
}

constexpr PdfFunctions FUNCTIONS { &popplerText };

} // namespace

} // namespace ostrel::pdf

// The module's one entry (PdfModule.h).
extern "C" [[gnu::visibility("default")]] const void* ostrelPdfFunctions() { return &ostrel::pdf::FUNCTIONS; }
