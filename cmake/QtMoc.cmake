# moc reads each header it is given with everything that header includes, through the target's
# include folders and the compiler's own, to learn the classes and macros declared there. For each
# of ui/'s headers it so read the standard library's, Boost's and our other dependencies' headers
# again, though only Qt's declarations and ours change what it writes: they were half of ostui's
# moc step (165 CPU seconds per build tree, 82 without them). ostrel_moc_own_includes(target) runs
# the target's moc through a wrapper that passes on only the include folders of Qt and of this
# project; the code moc writes stays the same byte for byte.
include_guard(GLOBAL)
get_target_property(OSTREL_REAL_MOC Qt6::moc IMPORTED_LOCATION)
set(ostrel_moc_keep ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
foreach(qt_target IN ITEMS Qt6::Core Qt6::Platform)
  get_target_property(ostrel_moc_dirs ${qt_target} INTERFACE_INCLUDE_DIRECTORIES)
  list(APPEND ostrel_moc_keep ${ostrel_moc_dirs})
endforeach()
# Each folder, and what lies below it (Qt's modules below its root folder).
list(REMOVE_DUPLICATES ostrel_moc_keep)
set(OSTREL_MOC_KEEP_PATTERNS)
foreach(dir IN LISTS ostrel_moc_keep)
  list(APPEND OSTREL_MOC_KEEP_PATTERNS "\"-I${dir}\"" "\"-I${dir}\"/*")
endforeach()
list(JOIN OSTREL_MOC_KEEP_PATTERNS "|" OSTREL_MOC_KEEP_PATTERNS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/ostrel-moc.in ${PROJECT_BINARY_DIR}/ostrel-moc @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# A Qt whose moc target names no location leaves moc as CMake finds it. (A global property: this
# file is read once, in the folder of the first target that asks.)
if(OSTREL_REAL_MOC)
  set_property(GLOBAL PROPERTY OSTREL_MOC_WRAPPER ${PROJECT_BINARY_DIR}/ostrel-moc)
endif()
function(ostrel_moc_own_includes target)
  get_property(wrapper GLOBAL PROPERTY OSTREL_MOC_WRAPPER)
  if(wrapper)
    set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
  endif()
endfunction()
