// Whole scripts (variables, data sources, item trees) through either archive form.
#include "ScriptTreeFuzzCheck.h"

// The test document the scripts load into; the fuzz build has no test library.
#include "tests/support/TestDocument.cpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)ostrel::fuzz::checkScriptTree(data, size);
    return 0;
}
