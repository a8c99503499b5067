# Warnings are errors for our own code; third-party headers come in as system includes.
add_library(ostrel_warnings INTERFACE)
target_compile_options(ostrel_warnings INTERFACE
  -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Wcast-align
  # GCC 12 reports Boost.Function's small-object copy as maybe-uninitialized where a lambda is
  # connected to a Boost.Signals2 signal and the precompiled headers change what is inlined (it
  # does so inside Boost's own header, which -isystem does not silence once inlined into ours).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  -Werror)
