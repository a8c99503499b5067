// Requests, parameters and form parts through either archive form.
#include "HttpItemsFuzzCheck.h"

// The items and the test document they load into; the fuzz build has neither the program's
// object library nor the test library.
#include "app/items/http/FormPartItem.cpp"
#include "app/items/http/Parameter.cpp"
#include "app/items/http/Request.cpp"
#include "app/items/http/RequestPlayback.cpp"
#include "tests/support/TestDocument.cpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)ostrel::fuzz::checkHttpItems(data, size);
    return 0;
}
