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

# Every program and test program of the AddressSanitizer tree but the fuzz targets takes the
# options the test step runs them with (SanitizerDefaults.cpp), so a run by hand gives its verdict.
# Called once the targets exist: the programs of every folder below `directory`.
function(ostrel_sanitizer_defaults directory)
  if(NOT OSTREL_SANITIZE)
    return()
  endif()
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT target MATCHES "^fuzz_")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
      set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    ostrel_sanitizer_defaults(${folder})
  endforeach()
endfunction()
