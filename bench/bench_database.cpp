/*
 * Builds the SQLite files the benchmarks read, with every value computed from the row number
 * alone, so that builds of one layout and row count hold the same values. ensureBenchDatabase asks
 * isUsable whether the file already at the final path can be kept. If not, build fills a temporary
 * file through one of the two row binders, and the file is renamed into place once complete.
 * Errors travel as exceptions, with Db closing the connection and ensureBenchDatabase removing the
 * temporary file.
 */
#include "bench_database.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace bench {
namespace {

// Stored in PRAGMA user_version; bump it whenever the rows below change, so that an old file
// is rebuilt instead of measured.
constexpr int kLayoutVersion = 1;

// Rows pick from these tables by position, so reordering, adding or removing an entry changes the
// stored values and calls for a new kLayoutVersion.
constexpr std::array<std::string_view, 16> kSurnames
    = {"Иванов",  "Смирнова", "Кузнецов", "Попова",  "Васильев", "Петрова",  "Соколов", "Михайлова",
       "Новиков", "Фёдорова", "Морозов",  "Волкова", "Алексеев", "Лебедева", "Семёнов", "Егорова"};
constexpr std::array<std::string_view, 12> kFirstNames
    = {"Иван",   "Ольга",     "Алексей", "Мария",   "Дмитрий", "Анна",
       "Сергей", "Екатерина", "Павел",   "Наталья", "Юрий",    "Татьяна"};
constexpr std::array<std::string_view, 10> kCities
    = {"Москва",          "Санкт-Петербург", "Новосибирск",    "Екатеринбург", "Казань",
       "Нижний Новгород", "Самара",          "Ростов-на-Дону", "Владивосток",  "Калининград"};

// Closes the connection however the build ends.
struct Db {
    sqlite3 *handle = nullptr;
    ~Db() { sqlite3_close_v2(handle); }
};

[[noreturn]] void fail(sqlite3 *db, const std::string &what)
{
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, std::string("cannot run \"") + sql + "\"");
}

// True when `path` is a finished benchmark database of the current layout.
bool isUsable(const std::string &path, long long rows)
{
    Db db;
    if (sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt *stmt = nullptr;
    // A file that is no database, or has no table test, fails at the prepare. The layout is not
    // compared here: ensureBenchDatabase keeps the two layouts apart by file name.
    const char *sql = "SELECT (SELECT user_version FROM pragma_user_version),"
                      " (SELECT count(*) FROM test)";
    if (sqlite3_prepare_v2(db.handle, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    // A new SQLite file has user_version 0, so kLayoutVersion must not be 0, or an unstamped file
    // could pass.
    bool usable = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == kLayoutVersion
        && sqlite3_column_int64(stmt, 1) == rows;
    sqlite3_finalize(stmt);
    return usable;
}

// Dates advance by 97 seconds a row from 2015-01-01 00:00:00 UTC.
size_t dateText(long long id, char (&text)[32])
{
    // Row 1 gives 2015-01-01 00:01:37 and row 1,000,000 gives 2018-01-27 16:26:40. gmtime_r keeps
    // the text independent of the machine's time zone.
    const std::time_t when = 1'420'070'400 + static_cast<std::time_t>(id) * 97;
    std::tm parts {};
    gmtime_r(&when, &parts);
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call. The row binders pass local buffers
// that are gone by the time build calls sqlite3_step.
void bindText(sqlite3_stmt *insert, int column, std::string_view text)
{
    sqlite3_bind_text(insert, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Binds row `id` of the plain layout. Every 97th city and every 89th amount is NULL.
void bindPlainRow(sqlite3_stmt *insert, long long id)
{
    // Row 100 takes surname 100 % 16 = 4 and first name 100 / 7 % 12 = 2, giving "Васильев Алексей
    // 100", with city 700 % 10 = 0 (Москва), amount 791900 / 100 = 7919.00 and time 02:41:40.
    const auto surname = kSurnames[static_cast<size_t>(id % kSurnames.size())];
    const auto first = kFirstNames[static_cast<size_t>(id / 7 % kFirstNames.size())];
    char customer[64];
    // The precision in %.*s is needed because a string_view promises no terminating zero. snprintf
    // returns the full length even when it cuts the text, so the buffer must hold the longest
    // customer: 18 + 1 + 18 + 1 + 3 = 41 bytes in UTF-8.
    const int customerLength = std::snprintf(
        customer, sizeof customer, "%.*s %.*s %lld", static_cast<int>(surname.size()),
        surname.data(), static_cast<int>(first.size()), first.data(), id % 1000);
    char created[32];
    const size_t createdLength = dateText(id, created);
    const auto city = kCities[static_cast<size_t>(id * 7 % kCities.size())];

    sqlite3_bind_int64(insert, 1, id);
    bindText(insert, 2, std::string_view(customer, size_t(customerLength)));
    if (id % 97 == 0)
        sqlite3_bind_null(insert, 3);
    else
        bindText(insert, 3, city);
    if (id % 89 == 0)
        sqlite3_bind_null(insert, 4);
    else
        sqlite3_bind_double(insert, 4, static_cast<double>(id * 7919 % 1'000'000) / 100.0);
    bindText(insert, 5, std::string_view(created, createdLength));
}

// Names in several scripts, so that no one-byte character set holds every name of the column.
constexpr std::array<std::string_view, 10> kNames
    = {"Иванов", "Müller", "Παπαδόπουλος", "Łukasiewicz", "François",
       "Søren",  "Çelik",  "Nguyễn",       "Dvořák",      "O'Brien"};
constexpr std::string_view kNote = "Lieferung nach Köln über Düsseldorf; доставка курьером до "
                                   "двери, оплата картой при получении.";

// A GUID from the row number, in the form the driver writes them.
size_t guidText(long long id, char (&text)[40])
{
    // Unsigned arithmetic wraps by definition, so the mixing gives the same result everywhere. The
    // 64 mixed bits fill the first three groups. The last two come from id itself and keep the
    // GUIDs distinct: row 1 ends in 0001-000000000001.
    std::uint64_t x = static_cast<std::uint64_t>(id) + 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    return size_t(std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}",
                                unsigned(x >> 32), unsigned(x >> 16 & 0xFFFF), unsigned(x & 0xFFFF),
                                unsigned(id & 0xFFFF), static_cast<unsigned long long>(id)));
}

// Binds row `id` of the layout with every kind. Every 10th note, 89th price, 97th ratio and
// 101st amount is NULL.
void bindEveryKindRow(sqlite3_stmt *insert, long long id)
{
    // Row 100 is named "Иванов 100" (index 100 % 10 = 0), has a NULL note and amount 3100 / 1000 =
    // 3.1, and is inactive because 100 is no multiple of 3.
    const auto name = kNames[static_cast<size_t>(id % kNames.size())];
    char nameText[64];
    const int nameLength = std::snprintf(nameText, sizeof nameText, "%.*s %lld",
                                         static_cast<int>(name.size()), name.data(), id);
    char seen[32];
    const size_t seenLength = dateText(id, seen);
    char tag[40];
    const size_t tagLength = guidText(id, tag);

    sqlite3_bind_int64(insert, 1, id);
    bindText(insert, 2, std::string_view(nameText, size_t(nameLength)));
    if (id % 10 == 0)
        sqlite3_bind_null(insert, 3);
    else
        bindText(insert, 3, kNote.substr(0, 20 + static_cast<size_t>(id % 60)));
    if (id % 89 == 0)
        sqlite3_bind_null(insert, 4);
    else
        sqlite3_bind_double(insert, 4, static_cast<double>(id * 7919 % 10'000'000) / 100.0);
    bindText(insert, 5, std::string_view(seen, seenLength));
    sqlite3_bind_int(insert, 6, id % 3 == 0 ? 1 : 0);
    bindText(insert, 7, std::string_view(tag, tagLength));
    if (id % 97 == 0)
        sqlite3_bind_null(insert, 8);
    else
        sqlite3_bind_double(insert, 8, static_cast<double>(id) / 7.0);
    if (id % 101 == 0)
        sqlite3_bind_null(insert, 9);
    else
        sqlite3_bind_double(insert, 9, static_cast<double>(id * 31 % 100'000'000) / 1000.0);
}

// Writes `rows` rows of `layout` into a new file at `path`: one transaction, one prepared
// insert.
void build(const std::string &path, long long rows, Layout layout)
{
    Db db;
    if (sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK)
        fail(db.handle, "cannot create " + path);
    // Nothing to recover if the build dies half way: the file is only renamed in at the end.
    exec(db.handle, "PRAGMA journal_mode = OFF");
    // SQLite does not allow this setting to change inside a transaction, so it has to come before
    // BEGIN.
    exec(db.handle, "PRAGMA synchronous = OFF");
    const bool plain = layout == Layout::Plain;
    // DATETIME and GUID get NUMERIC affinity in SQLite, yet their texts do not look like numbers
    // and stay text. LONG, unlike INTEGER, does not make id the rowid, so the primary key has its
    // own index.
    exec(db.handle,
         plain ? "CREATE TABLE test (id LONG PRIMARY KEY, customer TEXT(50),"
                 " city TEXT(50), amount DOUBLE, created DATETIME)"
               : "CREATE TABLE test (id LONG PRIMARY KEY, name TEXT(50), notes MEMO,"
                 " price CURRENCY, seen DATETIME, active YESNO, tag GUID,"
                 " ratio DOUBLE, amount DECIMAL(18,3))");
    exec(db.handle, "BEGIN");

    sqlite3_stmt *insert = nullptr;
    const char *sql = plain ? "INSERT INTO test VALUES (?, ?, ?, ?, ?)"
                            : "INSERT INTO test VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    if (sqlite3_prepare_v2(db.handle, sql, -1, &insert, nullptr) != SQLITE_OK)
        fail(db.handle, "cannot prepare the insert");
    for (long long id = 1; id <= rows; ++id) {
        if (plain)
            bindPlainRow(insert, id);
        else
            bindEveryKindRow(insert, id);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            sqlite3_finalize(insert);
            fail(db.handle, "cannot insert row " + std::to_string(id));
        }
        // A reset keeps the old bindings, which is why the row binders bind NULL explicitly: a
        // skipped column would repeat the previous row's value.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Set inside the transaction after the last row, so that the version is committed together
    // with the rows it stands for.
    exec(db.handle, ("PRAGMA user_version = " + std::to_string(kLayoutVersion)).c_str());
    exec(db.handle, "COMMIT");
    // Unlike sqlite3_close_v2, this call can report a failure and leave the connection open, so
    // fail can still read its message and Db closes it afterwards. Clearing the handle on success
    // prevents a second close.
    if (sqlite3_close(db.handle) != SQLITE_OK)
        fail(db.handle, "cannot close " + path);
    db.handle = nullptr;
}

} // namespace

BenchDatabase ensureBenchDatabase(const std::string &folder, long long rows, Layout layout)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create the folder " + folder + ": " + error.message());

    BenchDatabase result;
    const std::string stem = layout == Layout::Plain ? "fetch_bench" : "every_kind";
    const std::string name
        = rows == kRows ? stem + ".db" : stem + "_" + std::to_string(rows) + ".db";
    result.path = fs::absolute(fs::path(folder) / name).lexically_normal().string();
    if (fs::is_regular_file(result.path) && isUsable(result.path, rows)) {
        result.reused = true;
        return result;
    }

    const auto began = std::chrono::steady_clock::now();
    // The process id keeps two benchmarks building at the same time from writing to one file.
    const std::string temporary = result.path + ".tmp-" + std::to_string(getpid());
    fs::remove(temporary, error);
    try {
        build(temporary, rows, layout);
    } catch (...) {
        // This overload reports through error instead of throwing, so the exception from build is
        // the one passed on.
        fs::remove(temporary, error);
        throw;
    }
    fs::rename(temporary, result.path, error);
    if (error) {
        // Copied first, because the remove below overwrites error.
        const std::string reason = error.message();
        fs::remove(temporary, error);
        throw std::runtime_error("cannot move the new database to " + result.path + ": " + reason);
    }
    result.buildSeconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return result;
}

} // namespace bench
