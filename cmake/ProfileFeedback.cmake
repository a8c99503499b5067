# Profile feedback for the release programs. OSTREL_PROFILE is empty (no feedback), "generate" (the
# instrumented tree: every object counts what it runs into OSTREL_PROFILE_DATA) or "use" (the
# compiler lays out and inlines by those counts). The two trees match the compilers' profile files
# by their paths below each tree's root. What the training did not run (the test programs, code the
# example never reaches) is compiled as without feedback; a profile that no longer matches its
# source fails the build, so a stale profile cannot be used silently. The objects built with a
# profile do not record the compiler's switches in their debug information: those name the
# profile's folder and the tree's path, which the program's build id (a hash of all of it) would
# then depend on.
set(OSTREL_PROFILE "" CACHE STRING "Profile feedback: empty, generate or use")
set_property(CACHE OSTREL_PROFILE PROPERTY STRINGS "" generate use)
set(OSTREL_PROFILE_DATA "" CACHE PATH "Folder of the profile files (generate writes, use reads)")

if(OSTREL_PROFILE STREQUAL "generate")
  add_compile_options(-fprofile-generate=${OSTREL_PROFILE_DATA} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                      -fprofile-update=atomic)
  add_link_options(-fprofile-generate)
elseif(OSTREL_PROFILE STREQUAL "use")
  add_compile_options(-fprofile-use=${OSTREL_PROFILE_DATA} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                      -fprofile-partial-training -Wno-missing-profile -gno-record-gcc-switches)
elseif(NOT OSTREL_PROFILE STREQUAL "")
  message(FATAL_ERROR "OSTREL_PROFILE is \"${OSTREL_PROFILE}\": empty, generate or use")
endif()
if(OSTREL_PROFILE AND NOT OSTREL_PROFILE_DATA)
  message(FATAL_ERROR "OSTREL_PROFILE=${OSTREL_PROFILE} needs OSTREL_PROFILE_DATA")
endif()
