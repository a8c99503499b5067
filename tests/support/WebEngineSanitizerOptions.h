#pragma once
// What a test program that runs Qt WebEngine needs under AddressSanitizer. It defines hooks the
// sanitizers' defaults call, so exactly one source file of a program includes it.

// GCC says so by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_WITH_ASAN 1
#endif
#endif

#if defined(OSTREL_WITH_ASAN)
// Qt WebEngine 6.4 frees some of its own objects with a sized delete of another size; that is the
// library's, not ours, and would end every run of this program under AddressSanitizer. Added to
// the options every program of the tree takes (cmake/SanitizerDefaults.cpp).
extern "C" const char* ostrel_asan_extra_options() { return "new_delete_type_mismatch=0"; }
// What Qt WebEngine and the system libraries it starts keep until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore\nleak:libQt6Core\nleak:libQt6Gui\nleak:libudev\nleak:libfontconfig\n"
           "leak:libglib\nleak:libdbus\n";
}
#endif
