# The fuzz targets and the sanitizer tests share one tree (scripts/build.sh): the same instrumentation.
if(OSTREL_SANITIZE OR OSTREL_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# The code the fuzz targets drive (the library's layers and the programs' subsystems) is
# instrumented for coverage too, so the fuzzer sees into the parsers; the windows and the test
# programs, which no fuzz target links, are not: the instrumentation made a unit of ui/ compile in
# about a third more time, and their tests run slower for it, for no use.
function(ostrel_fuzz_coverage target)
  if(OSTREL_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
if(OSTREL_TSAN)
  if(OSTREL_SANITIZE OR OSTREL_FUZZ)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
  endif()
  # GCC warns that it cannot instrument atomic_thread_fence (Boost.Asio uses it); a warning about
  # third-party code, not an error of ours.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()
