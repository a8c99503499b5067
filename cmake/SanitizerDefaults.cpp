// The sanitizers' options of the instrumented tree's programs and test programs, as its test step
// runs them: compiled into each of them (not the fuzz targets), so that ctest run by hand in that
// tree, and a program a test starts, give the step's verdict. An environment variable of the same
// name still sets each option it names.
//
// AddressSanitizer: no leak check (Qt keeps allocations for the life of the process; the core test
// programs turn it back on through LSAN_OPTIONS, read after these), and a report ends the program.
// UBSan: a finding ends the program, with its stack.

namespace {

// Appends `text` to the buffer holding `length` characters; no library call: the sanitizer asks for
// its options while it starts, before its own hooks of the C library and its checks may run.
__attribute__((no_sanitize("address", "undefined"))) void append(
    char* buffer, unsigned& length, unsigned size, const char* text)
{
    while (*text != '\0' && length + 1 < size)
        buffer[length++] = *text++;
    buffer[length] = '\0';
}

} // namespace

extern "C" {

// What a program adds to AddressSanitizer's options (the programs running Qt WebEngine do:
// tests/support/WebEngineSanitizerOptions.h, and OSTREL_ASAN_WEBENGINE for the desktop program).
__attribute__((weak)) const char* ostrel_asan_extra_options() { return ""; }

__attribute__((no_sanitize("address", "undefined"))) const char* __asan_default_options()
{
    // Asked before the program's static objects exist: a fixed buffer, filled once.
    static char options[256];
    static unsigned length = 0;
    if (length == 0) {
        append(options, length, sizeof(options), "detect_leaks=0:abort_on_error=1");
#if defined(OSTREL_ASAN_WEBENGINE)
        append(options, length, sizeof(options), ":new_delete_type_mismatch=0");
#endif
        if (const char* extra = ostrel_asan_extra_options(); extra[0] != '\0') {
            append(options, length, sizeof(options), ":");
            append(options, length, sizeof(options), extra);
        }
    }
    return options;
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
}
