// Connection strings and names, each written by one side and read by the other. The first
// input byte picks the check; the rest is the text.
//   0: the driver reads any connection string without a crash, and every value it reads,
//      written again as a pair, reads back the same.
//   1: a keyword and value written as a pair by the driver read back the same.
//   2: the connection string the data layer writes for a database path gives the driver that
//      path and the driver's name unchanged.
//   3: a name quoted by the data layer, in a statement the driver hands on to SQLite, is that
//      same name to SQLite.
//   4: the driver's comparison of names reads any bytes, and finds a name the same as itself
//      and as itself with its ASCII letters in upper case.

#include "common/case_fold.h"
#include "connection_string.h"
#include "data/DeleteCommand.h"
#include "data/FDConnection.h"
#include "diagnostics.h"
#include "engine/dialect.h"

#include <QString>

#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using liteaccess::ConnectionString;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void readsAnyString(std::string_view text)
{
    try {
        const ConnectionString parsed = ConnectionString::parse(text);
        for (const char *keyword : {"DBQ", "DRIVER", "DSN", "ExtendedAnsiSQL"}) {
            const auto value = parsed.value(keyword);
            if (!value)
                continue;
            const auto again
                = ConnectionString::parse(ConnectionString::pair(keyword, *value)).value(keyword);
            check(again == value);
        }
    } catch (const liteaccess::OdbcError &) {
        // A malformed string is refused; that is an answer, not a fault.
    }
}

void pairRoundTrip(std::string_view text)
{
    const size_t split = text.find('\0');
    // The keyword is made of the input's letters and digits; its prefix keeps it apart from
    // the pairs around it.
    std::string keyword = "K_";
    for (char c : text.substr(0, split)) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
            keyword.push_back(c);
    }
    const std::string value(split == std::string_view::npos ? "" : text.substr(split + 1));
    const std::string written
        = "Before={x;}}};" + ConnectionString::pair(keyword, value) + ";After=1";
    check(ConnectionString::parse(written).value(keyword) == value);
}

void dataLayerRoundTrip(std::string_view text)
{
    const QString path = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // An ODBC string ends at its first NUL, so a path cannot hold one.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return;
    const QString driver = QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)");
    const QString written = data::TFDConnection::AccessConnectionString(driver, path);
    const ConnectionString parsed = ConnectionString::parse(written.toStdString());
    check(parsed.value("DBQ") == path.toStdString());
    check(parsed.value("DRIVER") == driver.toStdString());
    check(parsed.value("ExtendedAnsiSQL") == "1");
}

void nameRoundTrip(std::string_view text)
{
    static sqlite3 *db = [] {
        sqlite3 *opened = nullptr;
        sqlite3_open(":memory:", &opened);
        return opened;
    }();
    const QString name = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (name.isEmpty() || name.contains(QChar(u'\0')))
        return;
    const std::string sql = liteaccess::translateAccessSql(
        (QStringLiteral("SELECT 1 AS ") + data::QuoteName(name)).toStdString());
    sqlite3_stmt *stmt = nullptr;
    const int rc
        = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    check(rc == SQLITE_OK && stmt);
    const char *column = sqlite3_column_name(stmt, 0);
    check(column && name.toStdString() == column);
    sqlite3_finalize(stmt);
}

void namesMatchInAnyCase(std::string_view text)
{
    std::string upper(text);
    for (char &c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    check(liteaccess::unicode::sameName(text, text));
    check(liteaccess::unicode::sameName(text, upper));
    check(liteaccess::unicode::sameName(upper, text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
        readsAnyString(text);
        break;
    case 1:
        pairRoundTrip(text);
        break;
    case 2:
        dataLayerRoundTrip(text);
        break;
    case 3:
        nameRoundTrip(text);
        break;
    default:
        namesMatchInAnyCase(text);
        break;
    }
    return 0;
}
