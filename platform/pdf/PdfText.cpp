/*
 * Forwards each call to the PDF module's table, which a function-local static loads at first use.
 */
#include "platform/pdf/PdfText.h"

#include "base/LoadableModule.h"
#include "platform/pdf/PdfModule.h"

namespace ostrel::pdf {

std::wstring extractText(std::string_view bytes)
{
    static const PdfFunctions& module = loadModule<PdfFunctions>(PDF_MODULE_FILE, PDF_MODULE_ENTRY);
    return module.extractText(bytes);
}

} // namespace ostrel::pdf
