# Warnings are errors for our own code; third-party headers come in as system includes.
add_library(ostrel_warnings INTERFACE)
target_compile_options(ostrel_warnings INTERFACE
  -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Wcast-align
  -Werror)
# A function of namespace scope that no header declares is either file-local (then it belongs in an
# anonymous namespace) or called from nowhere: GCC names it (clang's flag of that name means
# something else).
target_compile_options(ostrel_warnings INTERFACE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wmissing-declarations>)
# In a unity build every source is an included file of the unit, so GCC takes a class it defines
# for a header's and flags each of its members whose type is the source's own (anonymous
# namespace): true of every pimpl here, and harmless, since no other unit can see that class.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(ostrel_warnings INTERFACE -Wno-subobject-linkage)
endif()
