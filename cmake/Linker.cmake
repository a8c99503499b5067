# LLVM's linker, where the compiler can use it: the test programs link every layer statically and
# take the default linker about three times as long, in all three build trees.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld OSTREL_HAVE_LLD)
if(OSTREL_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
  # The code the compiler marks as run once at start-up, as cold or as hot (.text.startup,
  # .text.unlikely, .text.hot) is laid out together, as the GNU linker lays it out by default:
  # lld otherwise leaves each beside the rest of its unit's code, and a start of ostrun touched
  # (and kept resident) nearly every page of its and libostlib's code for a few functions on each.
  add_link_options(-Wl,-z,keep-text-section-prefix)
endif()
