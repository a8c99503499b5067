# LLVM's linker, where the compiler can use it: the test programs link every layer statically and
# take the default linker about three times as long, in all three build trees.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld OSTREL_HAVE_LLD)
if(OSTREL_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
