#include "bench_database.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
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
    const char *sql = "SELECT (SELECT user_version FROM pragma_user_version),"
                      " (SELECT count(*) FROM test)";
    if (sqlite3_prepare_v2(db.handle, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    bool usable = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == kLayoutVersion
        && sqlite3_column_int64(stmt, 1) == rows;
    sqlite3_finalize(stmt);
    return usable;
}

// Writes `rows` rows into a new file at `path`: one transaction, one prepared insert.
// Every 97th city and every 89th amount is NULL; dates advance by 97 seconds a row.
void build(const std::string &path, long long rows)
{
    Db db;
    if (sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK)
        fail(db.handle, "cannot create " + path);
    // Nothing to recover if the build dies half way: the file is only renamed in at the end.
    exec(db.handle, "PRAGMA journal_mode = OFF");
    exec(db.handle, "PRAGMA synchronous = OFF");
    exec(db.handle,
         "CREATE TABLE test (id LONG PRIMARY KEY, customer TEXT(50),"
         " city TEXT(50), amount DOUBLE, created DATETIME)");
    exec(db.handle, "BEGIN");

    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db.handle, "INSERT INTO test VALUES (?, ?, ?, ?, ?)", -1, &insert,
                           nullptr)
        != SQLITE_OK)
        fail(db.handle, "cannot prepare the insert");

    const std::time_t start = 1'420'070'400; // 2015-01-01 00:00:00 UTC
    char customer[64];
    char created[32];
    for (long long id = 1; id <= rows; ++id) {
        const auto surname = kSurnames[static_cast<size_t>(id % kSurnames.size())];
        const auto first = kFirstNames[static_cast<size_t>(id / 7 % kFirstNames.size())];
        const int customerLength = std::snprintf(
            customer, sizeof customer, "%.*s %.*s %lld", static_cast<int>(surname.size()),
            surname.data(), static_cast<int>(first.size()), first.data(), id % 1000);
        const std::time_t when = start + static_cast<std::time_t>(id) * 97;
        std::tm parts {};
        gmtime_r(&when, &parts);
        const size_t createdLength
            = std::strftime(created, sizeof created, "%Y-%m-%d %H:%M:%S", &parts);
        const auto city = kCities[static_cast<size_t>(id * 7 % kCities.size())];

        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, customer, customerLength, SQLITE_STATIC);
        if (id % 97 == 0)
            sqlite3_bind_null(insert, 3);
        else
            sqlite3_bind_text(insert, 3, city.data(), static_cast<int>(city.size()), SQLITE_STATIC);
        if (id % 89 == 0)
            sqlite3_bind_null(insert, 4);
        else
            sqlite3_bind_double(insert, 4, static_cast<double>(id * 7919 % 1'000'000) / 100.0);
        sqlite3_bind_text(insert, 5, created, static_cast<int>(createdLength), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            sqlite3_finalize(insert);
            fail(db.handle, "cannot insert row " + std::to_string(id));
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db.handle, ("PRAGMA user_version = " + std::to_string(kLayoutVersion)).c_str());
    exec(db.handle, "COMMIT");
    if (sqlite3_close(db.handle) != SQLITE_OK)
        fail(db.handle, "cannot close " + path);
    db.handle = nullptr;
}

} // namespace

BenchDatabase ensureBenchDatabase(const std::string &folder, long long rows)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create the folder " + folder + ": " + error.message());

    BenchDatabase result;
    const std::string name = rows == kRows ? std::string("fetch_bench.db")
                                           : "fetch_bench_" + std::to_string(rows) + ".db";
    result.path = fs::absolute(fs::path(folder) / name).lexically_normal().string();
    if (fs::is_regular_file(result.path) && isUsable(result.path, rows)) {
        result.reused = true;
        return result;
    }

    const auto began = std::chrono::steady_clock::now();
    const std::string temporary = result.path + ".tmp-" + std::to_string(getpid());
    fs::remove(temporary, error);
    try {
        build(temporary, rows);
    } catch (...) {
        fs::remove(temporary, error);
        throw;
    }
    fs::rename(temporary, result.path, error);
    if (error) {
        const std::string reason = error.message();
        fs::remove(temporary, error);
        throw std::runtime_error("cannot move the new database to " + result.path + ": " + reason);
    }
    result.buildSeconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return result;
}

} // namespace bench
