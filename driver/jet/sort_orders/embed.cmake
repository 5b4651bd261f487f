# Writes the code tables of the text sort orders into a C++ source, one string per character,
# so that the driver carries them and never looks for files at run time.
# Usage: cmake -DCODES_DIR=<this folder> -DOUTPUT=<file.cpp> -P embed.cmake

function(code_lines variable)
    set(all)
    foreach(name ${ARGN})
        file(STRINGS "${CODES_DIR}/${name}" lines)
        list(APPEND all ${lines})
    endforeach()
    list(LENGTH all count)
    list(JOIN all "\",\n    \"" body)
    set(${variable} "{\n    \"${body}\",\n}" PARENT_SCOPE)
    set(${variable}_count ${count} PARENT_SCOPE)
endfunction()

code_lines(general index_codes_gen.txt index_codes_ext_gen.txt)
code_lines(legacy index_codes_genleg.txt index_codes_ext_genleg.txt)
code_lines(access97 index_codes_gen_97.txt)

file(WRITE "${OUTPUT}.tmp" "// Generated at build time from driver/jet/sort_orders/*.txt; do not edit.
#include \"sort_order_codes.h\"

namespace liteaccess::jet {

// clang-format off
static const char *const generalLines[] = ${general};
static const char *const legacyLines[] = ${legacy};
static const char *const access97Lines[] = ${access97};
// clang-format on

const CodeLines generalCodeLines = {generalLines, ${general_count}};
const CodeLines legacyCodeLines = {legacyLines, ${legacy_count}};
const CodeLines access97CodeLines = {access97Lines, ${access97_count}};

} // namespace liteaccess::jet
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
