# The warnings that every program and library of ours is built with, as
# errors: link a target to tarnwick_warnings.
add_library(tarnwick_warnings INTERFACE)
if(MSVC)
  target_compile_options(tarnwick_warnings INTERFACE /W4 /WX)
else()
  target_compile_options(tarnwick_warnings INTERFACE -Wall -Wextra -Werror)
endif()
