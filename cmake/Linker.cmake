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

# The functions a raw run of ostrun runs (cmake/RawRunFunctions.txt, written by
# scripts/code-order.sh) at the start of a program's code, each function a section of its own so
# that the linker can move it: the kernel maps 64 KB of code around each function a program runs,
# and a raw run, whose 0.8 MB of ostrun's code and as much of libostlib's lay spread over both,
# kept 1.7 MB of each resident. A name the file holds that the program no longer has is passed
# over. With lld only; `target` links the objects compiled so.
function(ostrel_order_code target)
  if(OSTREL_HAVE_LLD)
    set(order ${PROJECT_SOURCE_DIR}/cmake/RawRunFunctions.txt)
    target_link_options(${target} PRIVATE -Wl,--symbol-ordering-file=${order} -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endif()
endfunction()
function(ostrel_code_in_sections target)
  if(OSTREL_HAVE_LLD)
    target_compile_options(${target} PRIVATE -ffunction-sections)
  endif()
endfunction()
