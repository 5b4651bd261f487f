// Connecting: the failures the viewer shows to its user, read-only files, the output connection
// string and how connection strings are read.

#include "odbc_fixture.h"

#include "jet_files.h"

#include <sqlite3.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using odbctest::connectionString;
using odbctest::describe;
using odbctest::diagnostics;
using odbctest::OdbcTest;
using std::filesystem::path;

const char *const kScript = "CREATE TABLE test(id LONG PRIMARY KEY, name TEXT(50));"
                            "INSERT INTO test VALUES(1, 'one'), (2, 'two'), (3, 'three');";

void writeFile(const path &file, const std::string &bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string readFile(const path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first page of an Access file: a version word, then the engine's name at byte 4.
std::string accessHeader(const std::string &engine)
{
    std::string bytes("\x00\x01\x00\x00", 4);
    bytes += engine;
    bytes.resize(2048, '\0');
    return bytes;
}

struct ConnectFailure {
    const char *name;
    // Sets the folder up and returns the DBQ value; an empty value leaves DBQ out.
    std::function<std::string(const path &dir)> prepare;
    // The message after the tag; "%s" stands for the path.
    const char *message;
};

std::string withPath(const std::string &pattern, const std::string &file)
{
    std::string text = pattern;
    std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, file);
    return text;
}

class ConnectFailureTest : public OdbcTest,
                           public ::testing::WithParamInterface<ConnectFailure> { };

TEST_P(ConnectFailureTest, FailsWith08001AndCreatesNothing)
{
    const ConnectFailure &c = GetParam();
    const std::string dbq = c.prepare(m_dir.path());
    const std::vector<std::string> before = m_dir.listing();
    const std::string bytesBefore
        = std::filesystem::is_regular_file(dbq) ? readFile(dbq) : std::string();

    const std::string connection = dbq.empty()
        ? std::string("DRIVER={") + odbctest::kDriverName + "};ExtendedAnsiSQL=1"
        : connectionString(dbq);
    EXPECT_EQ(driverConnect(connection), SQL_ERROR);

    const auto records = diagnostics(SQL_HANDLE_DBC, m_dbc);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].state, "08001");
    EXPECT_EQ(records[0].message, odbctest::kMessageTag + withPath(c.message, dbq));

    EXPECT_EQ(m_dir.listing(), before) << "the failed connect added or removed a file";
    if (!bytesBefore.empty()) {
        EXPECT_EQ(readFile(dbq), bytesBefore) << "the failed connect changed the file";
    }

    // The handle stays usable after a failed connect.
    const path good = createDatabase(kScript, "good.db");
    EXPECT_ODBC_OK(driverConnect(connectionString(good.string())), SQL_HANDLE_DBC, m_dbc);
}

const ConnectFailure kConnectFailures[] = {
    {"NoDbq", [](const path &) { return std::string(); },
     "The connection string names no database file (DBQ)."},
    {"Missing", [](const path &dir) { return (dir / "missing.accdb").string(); },
     "The database file '%s' does not exist."},
    {"MissingFolder", [](const path &dir) { return (dir / "no" / "such" / "x.mdb").string(); },
     "The database file '%s' does not exist."},
    {"Directory",
     [](const path &dir) {
         std::filesystem::create_directory(dir / "folder.accdb");
         return (dir / "folder.accdb").string();
     },
     "The database path '%s' is a directory, not a file."},
    {"Empty",
     [](const path &dir) {
         writeFile(dir / "empty.db", "");
         return (dir / "empty.db").string();
     },
     "The file '%s' is empty, so it is neither an Access nor a SQLite database."},
    {"Text",
     [](const path &dir) {
         writeFile(dir / "notes.db", "These are notes, not a database.\n");
         return (dir / "notes.db").string();
     },
     "The file '%s' is neither an Access nor a SQLite database."},
    {"ShortSqliteLookalike",
     [](const path &dir) {
         writeFile(dir / "short.db", "SQLite format 3");
         return (dir / "short.db").string();
     },
     "The file '%s' is neither an Access nor a SQLite database."},
    // An Access header alone goes to the Access reader, which refuses it as damaged (not as
    // encrypted); nothing is created.
    {"JetFile",
     [](const path &dir) {
         writeFile(dir / "old.mdb", accessHeader("Standard Jet DB"));
         return (dir / "old.mdb").string();
     },
     "The Access file '%s' cannot be opened: The file is damaged or is not a Microsoft Access "
     "database: its header names Access but does not hold the values an Access database keeps "
     "there."},
    {"AceFile",
     [](const path &dir) {
         writeFile(dir / "new.accdb", accessHeader("Standard ACE DB"));
         return (dir / "new.accdb").string();
     },
     "The Access file '%s' cannot be opened: The file is damaged or is not a Microsoft Access "
     "database: its header names Access but does not hold the values an Access database keeps "
     "there."},
    // A malformed braced value is refused, though a file matching one reading of it exists.
    {"TextAfterClosingBrace",
     [](const path &dir) {
         odbctest::makeDatabase(dir / "x", kScript);
         return "{" + (dir / "x").string() + "}y.db";
     },
     "The braced value of DBQ in the connection string is followed by more text before the next "
     "';'."},
    {"NoClosingBrace",
     [](const path &dir) {
         odbctest::makeDatabase(dir / "open;ExtendedAnsiSQL=1", kScript);
         return "{" + (dir / "open").string();
     },
     "The value of DBQ in the connection string has no closing brace."},
};

INSTANTIATE_TEST_SUITE_P(Connect, ConnectFailureTest, ::testing::ValuesIn(kConnectFailures),
                         odbctest::CaseName());

// Connection strings that must connect: DBQ read by ODBC's rules, other keywords ignored.
struct ConnectString {
    const char *name;
    const char *file; // relative to the temporary folder
    // Builds the connection string from the database's full path.
    std::function<std::string(const std::string &file)> make;
};

std::string braced(const std::string &value)
{
    std::string text = "{";
    for (char c : value)
        text += c == '}' ? std::string("}}") : std::string(1, c);
    return text + "}";
}

class ConnectStringTest : public OdbcTest, public ::testing::WithParamInterface<ConnectString> { };

TEST_P(ConnectStringTest, ConnectsAndReads)
{
    const ConnectString &c = GetParam();
    const path file = m_dir.path() / c.file;
    std::filesystem::create_directories(file.parent_path());
    odbctest::makeDatabase(file, kScript);

    ASSERT_ODBC_OK(driverConnect(c.make(file.string())), SQL_HANDLE_DBC, m_dbc);
    SQLHSTMT stmt = run("SELECT name FROM test WHERE id = 2");
    const auto rows = odbctest::fetchAll(stmt);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "two");
}

const ConnectString kConnectStrings[] = {
    {"Plain", "test.accdb", [](const std::string &f) { return connectionString(f); }},
    {"SpacesUnbraced", "My Data/test db.accdb",
     [](const std::string &f) { return connectionString(f); }},
    {"BracedWithClosingBraceAndSemicolon", "odd}name;x/data=1.db",
     [](const std::string &f) {
         return std::string("DRIVER={") + odbctest::kDriverName + "};DBQ=" + braced(f)
             + ";ExtendedAnsiSQL=1";
     }},
    {"UnknownKeywordsIgnored", "test.mdb",
     [](const std::string &f) {
         return std::string("DRIVER={") + odbctest::kDriverName + "};UID=Admin;PWD=;DBQ=" + f
             + ";Exclusive=0;FutureOption={a;b}}c};ExtendedAnsiSQL=1;";
     }},
    {"LowerCaseKeywords", "test.db",
     [](const std::string &f) {
         return std::string("driver={") + odbctest::kDriverName + "};dbq=" + f;
     }},
};

INSTANTIATE_TEST_SUITE_P(Connect, ConnectStringTest, ::testing::ValuesIn(kConnectStrings),
                         odbctest::CaseName());

using ConnectTest = OdbcTest;

TEST_F(ConnectTest, ReturnsTheOutputConnectionString)
{
    const path file = createDatabase(kScript);
    std::string out;
    ASSERT_ODBC_OK(driverConnect(connectionString(file.string()), &out), SQL_HANDLE_DBC, m_dbc);
    EXPECT_EQ(out, connectionString(file.string()));
}

TEST_F(ConnectTest, ShortOutputBufferTruncatesWith01004AndFullLength)
{
    const path file = createDatabase(kScript);
    const std::string connection = connectionString(file.string());
    SQLCHAR out[10];
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, odbctest::sqlText(connection), SQL_NTS,
                                          out, sizeof out, &length, SQL_DRIVER_NOPROMPT);
    m_connected = SQL_SUCCEEDED(rc);
    ASSERT_EQ(rc, SQL_SUCCESS_WITH_INFO) << describe(SQL_HANDLE_DBC, m_dbc);
    EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, m_dbc).at(0).state, "01004");
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(connection.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out)), connection.substr(0, sizeof out - 1));
}

// File permissions as a user without special rights sees them, for the calling thread. Root
// ignores permissions; giving up the file-system identity of root on this thread also gives up
// that right, until the guard ends.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() : m_root(geteuid() == 0)
    {
        if (m_root)
            setfsuid(65534); // nobody
    }
    ~AsOrdinaryUser()
    {
        if (m_root)
            setfsuid(0);
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    bool m_root;
};

// A delete refused because something is read-only: the message says what is read-only, the
// file keeps its rows, and no file is left behind.
struct ReadOnlyCase {
    const char *name;
    mode_t fileMode;
    mode_t folderMode;
    const char *message; // after the tag; "%s" stands for the path
};

class ReadOnlyTest : public OdbcTest, public ::testing::WithParamInterface<ReadOnlyCase> { };

TEST_P(ReadOnlyTest, OpensAndRefusesWritesSayingWhatIsReadOnly)
{
    const ReadOnlyCase &c = GetParam();
    const path folder = m_dir.path() / "data";
    std::filesystem::create_directory(folder);
    const path file = createDatabase(kScript, "data/test.db");
    ASSERT_EQ(chmod(m_dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);

    ASSERT_NO_FATAL_FAILURE(connect(file));
    EXPECT_EQ(odbctest::fetchAll(run("SELECT COUNT(*) FROM test")).at(0).at(0), "3");
    SQLHSTMT stmt = newStatement();
    {
        const AsOrdinaryUser user;
        EXPECT_EQ(SQLExecDirect(stmt, odbctest::sqlText("DELETE FROM test WHERE id = 1"), SQL_NTS),
                  SQL_ERROR);
    }
    const auto records = diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].state, "HY000");
    EXPECT_EQ(records[0].message, odbctest::kMessageTag + withPath(c.message, file.string()));

    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(odbctest::sqliteValue(file, "SELECT COUNT(*) FROM test"), "3");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

const ReadOnlyCase kReadOnlyCases[] = {
    {"File", 0444, 0755, "The database file '%s' is read-only, so it cannot be changed."},
    {"FolderOnly", 0666, 0555,
     "The folder of the database file '%s' is read-only, so the change cannot be made: SQLite "
     "needs to create its journal file there."},
};

INSTANTIATE_TEST_SUITE_P(Connect, ReadOnlyTest, ::testing::ValuesIn(kReadOnlyCases),
                         odbctest::CaseName());

// Read-only files in write-ahead-log mode: what is beside the file after the viewer is gone.
class ReadOnlyWalTest : public OdbcTest {
protected:
    void disconnect()
    {
        for (SQLHSTMT stmt : m_statements)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        m_statements.clear();
        ASSERT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
        m_connected = false;
    }
};

// With no writer, reading the file leaves no -wal or -shm file behind.
TEST_F(ReadOnlyWalTest, LeavesNoFilesBehind)
{
    const path file = createDatabase(std::string("PRAGMA journal_mode=WAL;") + kScript);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const std::vector<std::string> before = m_dir.listing();
    ASSERT_EQ(before, std::vector<std::string> {"test.db"});

    ASSERT_NO_FATAL_FAILURE(connect(file));
    EXPECT_EQ(odbctest::fetchAll(run("SELECT name FROM test WHERE id = 3")).at(0).at(0), "three");
    ASSERT_NO_FATAL_FAILURE(disconnect());
    EXPECT_EQ(m_dir.listing(), before);
}

// While another program writes the file (its log not yet copied back into the file), the
// viewer reads the log too and sees the latest rows.
TEST_F(ReadOnlyWalTest, ShowsAWritersRows)
{
    const path file = createDatabase(std::string("PRAGMA journal_mode=WAL;") + kScript);
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA wal_autocheckpoint=0; INSERT INTO test VALUES(4, 'four');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);

    ASSERT_NO_FATAL_FAILURE(connect(file));
    EXPECT_EQ(odbctest::fetchAll(run("SELECT name FROM test WHERE id = 4")).at(0).at(0), "four");
    ASSERT_NO_FATAL_FAILURE(disconnect());
    sqlite3_close(writer);
}

TEST_F(ConnectTest, ConnectsThroughADataSourceName)
{
    const path file = createDatabase(kScript);
    const path ini = m_dir.path() / "odbc.ini";
    writeFile(ini,
              std::string("[LiteTest]\nDriver=") + odbctest::kDriverName + "\nDBQ=" + file.string()
                  + "\n");
    // unixODBC reads user data sources from the file that ODBCINI names.
    ASSERT_EQ(setenv("ODBCINI", ini.c_str(), 1), 0);

    const SQLRETURN rc
        = SQLConnect(m_dbc, odbctest::sqlText("LiteTest"), SQL_NTS, nullptr, 0, nullptr, 0);
    m_connected = SQL_SUCCEEDED(rc);
    ASSERT_TRUE(m_connected) << describe(SQL_HANDLE_DBC, m_dbc);
    EXPECT_EQ(odbctest::fetchAll(run("SELECT name FROM test WHERE id = 3")).at(0).at(0), "three");
}

// An Access file with a database password opens when PWD gives it exactly, and the completed
// connection string keeps it; without it, or with another, the connect fails with 28000 and a
// message that says which, and the file is left as it was.
TEST_F(ConnectTest, AnAccessFilesPasswordIsGivenAsPwd)
{
    const path file = m_dir.path() / "invoices.mdb";
    std::filesystem::copy_file(jettest::fixture("V2003_with-password.mdb"), file);
    const std::string bytes = readFile(file);
    const std::string refused = std::string(odbctest::kMessageTag) + "The Access file '"
        + file.string() + "' cannot be opened: ";
    const std::string hint = " Give the database password as PWD in the connection string.";
    const struct {
        const char *pwd;
        const char *why;
    } refusals[] = {
        {"", "The database is protected by a password, and none was given."},
        {";PWD=", "The database is protected by a password, and none was given."},
        {";PWD=Password", "The password given is not the database's password."},
        {";PWD={password }", "The password given is not the database's password."},
    };
    const std::vector<std::string> listing = m_dir.listing();
    for (const auto &refusal : refusals) {
        EXPECT_EQ(driverConnect(connectionString(file.string()) + refusal.pwd), SQL_ERROR);
        const auto records = diagnostics(SQL_HANDLE_DBC, m_dbc);
        ASSERT_EQ(records.size(), 1u) << refusal.pwd;
        EXPECT_EQ(records[0].state, "28000") << refusal.pwd;
        EXPECT_EQ(records[0].message, refused + refusal.why + hint) << refusal.pwd;
    }
    EXPECT_EQ(m_dir.listing(), listing);
    EXPECT_EQ(readFile(file), bytes);

    std::string out;
    const std::string given = connectionString(file.string()) + ";PWD={password}";
    ASSERT_ODBC_OK(driverConnect(given, &out), SQL_HANDLE_DBC, m_dbc);
    EXPECT_EQ(out, connectionString(file.string()) + ";PWD=password");
    EXPECT_EQ(odbctest::fetchAll(run("SELECT * FROM Table1")).at(1), (odbctest::Row {"2", "Two"}));
}

} // namespace
