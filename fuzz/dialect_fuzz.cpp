// The translation from Access SQL to SQLite's, on any text. It returns or refuses with the
// driver's error, never crashes; what it returns SQLite either prepares or rejects as SQL
// (a syntax error, or a name the empty database lacks), on a connection with Access's
// functions; translating again what SQLite prepares changes nothing; and a statement with none of
// the dialect's constructs comes back byte for byte.

#include "diagnostics.h"
#include "engine/dialect.h"
#include "engine/functions.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Whether the text holds nothing the translation rewrites: a conservative test that looks at
// bytes and words wherever they are, quoted or not.
bool plainSql(std::string_view text)
{
    if (text.find_first_of("[#&\\^{}?+-/") != std::string_view::npos)
        return false;
    std::string upper;
    for (const char c : text)
        upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    for (const char *word : {"TOP", "DISTINCTROW", "MOD", "TRUE", "FALSE", "LEFT", "RIGHT"}) {
        if (upper.find(word) != std::string::npos)
            return false;
    }
    return true;
}

sqlite3 *database()
{
    static sqlite3 *db = [] {
        sqlite3 *opened = nullptr;
        sqlite3_open(":memory:", &opened);
        liteaccess::registerAccessFunctions(opened);
        return opened;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string sql(reinterpret_cast<const char *>(data), size);
    std::string translated;
    try {
        translated = liteaccess::translateAccessSql(sql);
    } catch (const liteaccess::OdbcError &error) {
        const std::string message = error.what();
        check(!message.empty() && message.back() == '.');
        return 0;
    }
    if (plainSql(sql))
        check(translated == sql);

    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(database(), translated.c_str(),
                                      static_cast<int>(translated.size()), &stmt, &tail);
    check(rc == SQLITE_OK || rc == SQLITE_ERROR);
    // The whole text is one statement SQLite runs: no NUL that ends it early, nothing after it.
    const bool runs = rc == SQLITE_OK && stmt && translated.find('\0') == std::string::npos
        && tail == translated.c_str() + translated.size();
    sqlite3_finalize(stmt);
    // A statement the engine runs reads the same when translated again; text it rejects may
    // not (operators left dangling at its end can meet what a TOP appends after them), nor text
    // of which SQLite reads only a first statement.
    if (runs)
        check(liteaccess::translateAccessSql(translated) == translated);
    return 0;
}
