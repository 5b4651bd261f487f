# Writes driver/jet/sort_order_codes.cpp from the code tables in driver/jet/sort_orders/, so
# that the driver carries them and never looks for files at run time. Run it from the top of
# the source tree after changing a table:
#   cmake -P tools/embed-sort-orders.cmake
# With -DCHECK=ON it writes nothing and fails when the checked-in source is not current.
cmake_minimum_required(VERSION 3.21)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(codes_dir "${root}/driver/jet/sort_orders")
set(output "${root}/driver/jet/sort_order_codes.cpp")
set(lines_per_chunk 400) # keeps each string literal far below what compilers must accept

# Sets `variable` to a C++ array initialiser of string literals, each holding up to
# lines_per_chunk lines of the named files, one line per character, ended by newlines.
function(code_chunks variable)
    set(all)
    foreach(name ${ARGN})
        file(STRINGS "${codes_dir}/${name}" lines)
        list(APPEND all ${lines})
    endforeach()
    list(LENGTH all count)
    set(chunks)
    set(chunk)
    set(in_chunk 0)
    foreach(line IN LISTS all)
        string(APPEND chunk "${line}\\n")
        math(EXPR in_chunk "${in_chunk} + 1")
        if(in_chunk EQUAL lines_per_chunk)
            list(APPEND chunks "    \"${chunk}\",\n")
            set(chunk)
            set(in_chunk 0)
        endif()
    endforeach()
    if(in_chunk GREATER 0)
        list(APPEND chunks "    \"${chunk}\",\n")
    endif()
    list(JOIN chunks "" body)
    set(${variable} "{\n${body}}" PARENT_SCOPE)
endfunction()

code_chunks(general index_codes_gen.txt index_codes_ext_gen.txt)
code_chunks(legacy index_codes_genleg.txt index_codes_ext_genleg.txt)
code_chunks(access97 index_codes_gen_97.txt)

set(text "// Made by tools/embed-sort-orders.cmake from driver/jet/sort_orders/*.txt; do not edit.
// The tables come from Jackcess (Apache License 2.0); see driver/jet/sort_orders/README.md.
#include \"sort_order_codes.h\"

#include <iterator>

namespace liteaccess::jet {

// clang-format off
static const char *const generalChunks[] = ${general};
static const char *const legacyChunks[] = ${legacy};
static const char *const access97Chunks[] = ${access97};
// clang-format on

const CodeLines generalCodeLines = {generalChunks, std::size(generalChunks)};
const CodeLines legacyCodeLines = {legacyChunks, std::size(legacyChunks)};
const CodeLines access97CodeLines = {access97Chunks, std::size(access97Chunks)};

} // namespace liteaccess::jet
")

if(CHECK)
    file(READ "${output}" current)
    if(NOT current STREQUAL text)
        message(FATAL_ERROR "${output} is not current: run cmake -P tools/embed-sort-orders.cmake")
    endif()
else()
    file(WRITE "${output}" "${text}")
endif()
