# Warnings are set on each of our own targets (mov2dpx_warnings), not for the whole directory, so
# that code built along with ours (a library's sources, a fetched dependency) keeps its own flags.
# The layer, test, bench and fuzz helpers apply them, so a target made through them has them.
# MOV2DPX_WERROR turns them into errors; CI's test command (scripts/test.sh) turns it on.
option(MOV2DPX_WERROR "Treat compiler warnings as errors" OFF)

function(mov2dpx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${MOV2DPX_WERROR}>:-Werror>)
endfunction()

# The tests build byte vectors and strings piece by piece in every shape, and GCC 12's flow
# warnings misfire on libstdc++'s inlined copies of them once optimised (overlaps and overflows
# that cannot happen; GCC bug 105329 is one): off for the tests with GCC 12 only. Product code keeps
# them, its few such lines written around them.
function(mov2dpx_test_warnings target)
  mov2dpx_warnings(${target})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()
