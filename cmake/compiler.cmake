# Language level, warnings, sanitizers and output folders, for everything that this project builds.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()

# Verify reports name their source file relative to the project, wherever it was built.
add_compile_options(-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Werror -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(PAVLET_SANITIZERS)
  add_compile_options(-fsanitize=${PAVLET_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${PAVLET_SANITIZERS})
endif()
if(PAVLET_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
