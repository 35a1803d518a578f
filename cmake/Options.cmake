option(VEMRA_TESTS "Build the tests" ON)
option(VEMRA_BENCH "Build the benchmarks (use a Release build)" OFF)
option(VEMRA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VEMRA_WERROR "Treat warnings in our code as errors" OFF)

if(VEMRA_SANITIZE)
  # Halt on the first report so that a memory fault fails the run.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(vemra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local)
  if(VEMRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
