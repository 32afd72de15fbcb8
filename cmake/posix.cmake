# What libpavlet.so needs beyond its sources.

find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(ODBC REQUIRED)
target_link_libraries(pavlet PRIVATE ICU::uc ICU::i18n ODBC::ODBC ${CMAKE_DL_LIBS})

# The library's calls to its own exported functions are direct ones, as they are in the DLL.
target_compile_options(pavlet PRIVATE -fno-semantic-interposition)
target_link_options(pavlet PRIVATE LINKER:-Bsymbolic-functions)
