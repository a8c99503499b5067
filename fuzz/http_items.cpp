// Requests, parameters and form parts through either archive form.
#include "HttpItemsFuzzCheck.h"

// The test document the items load into; the fuzz build has no test library.
#include "tests/support/TestDocument.cpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)ostrel::fuzz::checkHttpItems(data, size);
    return 0;
}
