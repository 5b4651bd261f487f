// Strings whose given length counts their terminating NUL, as Qt's ODBC plugin passes
// connection strings and C code passes sizeof of a literal: every entry point that takes a
// counted string reads the text before the NUL, in the ANSI and the wide form. Above all, a
// connection string with DBQ last leaves the Access file it names as it was.

#include "odbc_fixture.h"

#include "TestFiles.h"
#include "jet_files.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using odbctest::describe;
using odbctest::OdbcTest;
using odbctest::sqlText;

// The file's table Table1 has nine columns, a primary key over column A and two rows.
constexpr const char *kAccessFile = "testV2010.accdb";

// The temporary folder's path and the test's names are ASCII, so widening and narrowing them
// unit by unit is exact.
std::u16string widen(const std::string &ascii)
{
    // With a signed char, a byte above 0x7F would sign-extend here, so 0xE9 would become 0xFFE9
    // and name another character.
    return std::u16string(ascii.begin(), ascii.end());
}

std::string narrow(const std::u16string &ascii)
{
    // Each unit keeps only its low byte, so U+0141 would come out as 0x41, the letter A.
    return std::string(ascii.begin(), ascii.end());
}

// One form of the entry points: each call passes its strings with a length that counts the
// terminating NUL, and returns text the driver hands back as UTF-8.
class Form {
public:
    // The fixture owns its form through a std::unique_ptr<Form>, so the derived object is
    // destroyed through this base and needs a virtual destructor.
    virtual ~Form() = default;
    // `out` is set whatever the return code. The length it is cut to starts at 0, so a call that
    // fails without writing a length leaves `out` empty.
    virtual SQLRETURN driverConnect(SQLHDBC dbc, const std::string &in, std::string &out) = 0;
    virtual SQLRETURN prepare(SQLHSTMT stmt, const std::string &sql) = 0;
    virtual SQLRETURN execDirect(SQLHSTMT stmt, const std::string &sql) = 0;
    virtual SQLRETURN nativeSql(SQLHDBC dbc, const std::string &in, std::string &out) = 0;
    virtual SQLRETURN tables(SQLHSTMT stmt, const std::string &table, const std::string &types) = 0;
    virtual SQLRETURN columns(SQLHSTMT stmt, const std::string &table) = 0;
    virtual SQLRETURN primaryKeys(SQLHSTMT stmt, const std::string &table) = 0;
    virtual SQLRETURN specialColumns(SQLHSTMT stmt, const std::string &table) = 0;
    virtual SQLRETURN statistics(SQLHSTMT stmt, const std::string &table) = 0;
    // A string answer of SQLGetInfo, as the driver wrote it, terminator left out.
    virtual std::string info(SQLHDBC dbc, SQLUSMALLINT type) = 0;
};

// For "Table1" this gives 7: six characters and the NUL that std::string keeps after its text. The
// count is in characters, so it holds for the widened copy as well. Int follows the ODBC
// parameter: SQLSMALLINT for connection strings and catalogue names, SQLINTEGER for statement
// text.
template <typename Int> Int counted(const std::string &text)
{
    return static_cast<Int>(text.size() + 1);
}

// One char is one byte, so here `sizeof buffer` serves both the calls that want a length in
// characters and those that want it in bytes.
class AnsiForm : public Form {
public:
    SQLRETURN driverConnect(SQLHDBC dbc, const std::string &in, std::string &out) override
    {
        char buffer[1024] = {};
        SQLSMALLINT length = 0;
        // SQL_DRIVER_NOPROMPT makes the driver connect from the string alone, with no dialog, so
        // the window handle can be null and the test runs unattended.
        const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, sqlText(in), counted<SQLSMALLINT>(in),
                                              reinterpret_cast<SQLCHAR *>(buffer), sizeof buffer,
                                              &length, SQL_DRIVER_NOPROMPT);
        // A negative length would turn into a huge size_t, so it is raised to 0 first. Building
        // the string from the length, not up to the first NUL, keeps a stray NUL visible to the
        // comparisons in the cases.
        out.assign(buffer, size_t(std::max<SQLSMALLINT>(length, 0)));
        return rc;
    }
    SQLRETURN prepare(SQLHSTMT stmt, const std::string &sql) override
    {
        return SQLPrepare(stmt, sqlText(sql), counted<SQLINTEGER>(sql));
    }
    SQLRETURN execDirect(SQLHSTMT stmt, const std::string &sql) override
    {
        return SQLExecDirect(stmt, sqlText(sql), counted<SQLINTEGER>(sql));
    }
    SQLRETURN nativeSql(SQLHDBC dbc, const std::string &in, std::string &out) override
    {
        char buffer[256] = {};
        SQLINTEGER length = 0;
        const SQLRETURN rc
            = SQLNativeSql(dbc, sqlText(in), counted<SQLINTEGER>(in),
                           reinterpret_cast<SQLCHAR *>(buffer), sizeof buffer, &length);
        out.assign(buffer, size_t(std::max<SQLINTEGER>(length, 0)));
        return rc;
    }
    SQLRETURN tables(SQLHSTMT stmt, const std::string &table, const std::string &types) override
    {
        // Null catalogue and schema names put no restriction on the search. The table name and the
        // type list are two separate counted strings, and both count their NUL.
        return SQLTables(stmt, nullptr, 0, nullptr, 0, sqlText(table), counted<SQLSMALLINT>(table),
                         sqlText(types), counted<SQLSMALLINT>(types));
    }
    SQLRETURN columns(SQLHSTMT stmt, const std::string &table) override
    {
        // The null column name asks for every column of the table, so the number of rows is the
        // table's number of columns.
        return SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText(table), counted<SQLSMALLINT>(table),
                          nullptr, 0);
    }
    SQLRETURN primaryKeys(SQLHSTMT stmt, const std::string &table) override
    {
        return SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, sqlText(table),
                              counted<SQLSMALLINT>(table));
    }
    SQLRETURN specialColumns(SQLHSTMT stmt, const std::string &table) override
    {
        // SQL_SCOPE_CURROW and SQL_NULLABLE are the least demanding choices: the row id need only
        // hold while the cursor is on the row, and its columns may be nullable. The key is
        // therefore not filtered out by either argument.
        return SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, sqlText(table),
                                 counted<SQLSMALLINT>(table), SQL_SCOPE_CURROW, SQL_NULLABLE);
    }
    SQLRETURN statistics(SQLHSTMT stmt, const std::string &table) override
    {
        // SQL_INDEX_ALL asks for indexes that are not unique as well as unique ones, and SQL_QUICK
        // lets the driver leave out counts it doesn't have at hand.
        return SQLStatistics(stmt, nullptr, 0, nullptr, 0, sqlText(table),
                             counted<SQLSMALLINT>(table), SQL_INDEX_ALL, SQL_QUICK);
    }
    std::string info(SQLHDBC dbc, SQLUSMALLINT type) override
    {
        char buffer[1024] = {};
        SQLSMALLINT length = 0;
        // A fatal assertion returns without a value, which a function returning a string can't do,
        // so this is an EXPECT. After a failure that wrote no length the answer is the empty
        // string.
        EXPECT_ODBC_OK(SQLGetInfo(dbc, type, buffer, sizeof buffer, &length), SQL_HANDLE_DBC, dbc);
        return std::string(buffer, size_t(std::max<SQLSMALLINT>(length, 0)));
    }
};

// The input lengths are taken from the narrow string, since widen() gives one UTF-16 unit for each
// char. Output sizes need more care: the connect and native SQL calls measure the buffer in
// characters, while SQLGetInfoW measures it in bytes.
class WideForm : public Form {
public:
    SQLRETURN driverConnect(SQLHDBC dbc, const std::string &in, std::string &out) override
    {
        const std::u16string text = widen(in);
        char16_t buffer[1024] = {};
        SQLSMALLINT length = 0;
        // The buffer size is 1024 characters. `sizeof buffer` would be 2048 here and would tell
        // the driver it has twice the room there is.
        const SQLRETURN rc = SQLDriverConnectW(
            dbc, nullptr, sqlText(text), counted<SQLSMALLINT>(in),
            reinterpret_cast<SQLWCHAR *>(buffer), 1024, &length, SQL_DRIVER_NOPROMPT);
        out = narrow(std::u16string(buffer, size_t(std::max<SQLSMALLINT>(length, 0))));
        return rc;
    }
    SQLRETURN prepare(SQLHSTMT stmt, const std::string &sql) override
    {
        // The temporary that widen() returns lives to the end of the full expression, so the text
        // is still there while the driver reads it. The other calls in this class that widen in
        // place rely on the same rule.
        return SQLPrepareW(stmt, sqlText(widen(sql)), counted<SQLINTEGER>(sql));
    }
    SQLRETURN execDirect(SQLHSTMT stmt, const std::string &sql) override
    {
        return SQLExecDirectW(stmt, sqlText(widen(sql)), counted<SQLINTEGER>(sql));
    }
    SQLRETURN nativeSql(SQLHDBC dbc, const std::string &in, std::string &out) override
    {
        char16_t buffer[256] = {};
        SQLINTEGER length = 0;
        const SQLRETURN rc = SQLNativeSqlW(dbc, sqlText(widen(in)), counted<SQLINTEGER>(in),
                                           reinterpret_cast<SQLWCHAR *>(buffer), 256, &length);
        out = narrow(std::u16string(buffer, size_t(std::max<SQLINTEGER>(length, 0))));
        return rc;
    }
    SQLRETURN tables(SQLHSTMT stmt, const std::string &table, const std::string &types) override
    {
        return SQLTablesW(stmt, nullptr, 0, nullptr, 0, sqlText(widen(table)),
                          counted<SQLSMALLINT>(table), sqlText(widen(types)),
                          counted<SQLSMALLINT>(types));
    }
    SQLRETURN columns(SQLHSTMT stmt, const std::string &table) override
    {
        return SQLColumnsW(stmt, nullptr, 0, nullptr, 0, sqlText(widen(table)),
                           counted<SQLSMALLINT>(table), nullptr, 0);
    }
    SQLRETURN primaryKeys(SQLHSTMT stmt, const std::string &table) override
    {
        return SQLPrimaryKeysW(stmt, nullptr, 0, nullptr, 0, sqlText(widen(table)),
                               counted<SQLSMALLINT>(table));
    }
    SQLRETURN specialColumns(SQLHSTMT stmt, const std::string &table) override
    {
        return SQLSpecialColumnsW(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0,
                                  sqlText(widen(table)), counted<SQLSMALLINT>(table),
                                  SQL_SCOPE_CURROW, SQL_NULLABLE);
    }
    SQLRETURN statistics(SQLHSTMT stmt, const std::string &table) override
    {
        return SQLStatisticsW(stmt, nullptr, 0, nullptr, 0, sqlText(widen(table)),
                              counted<SQLSMALLINT>(table), SQL_INDEX_ALL, SQL_QUICK);
    }
    std::string info(SQLHDBC dbc, SQLUSMALLINT type) override
    {
        char16_t buffer[1024] = {};
        SQLSMALLINT length = 0; // in bytes
        EXPECT_ODBC_OK(SQLGetInfoW(dbc, type, buffer, sizeof buffer, &length), SQL_HANDLE_DBC, dbc);
        // SQLGetInfoW reports bytes, two for each UTF-16 unit, so a name of 20 characters comes
        // back as length 40 and is halved.
        return narrow(std::u16string(buffer, size_t(std::max<SQLSMALLINT>(length, 0)) / 2));
    }
};

// EntryCase names the fixture in its function type, while the fixture needs EntryCase complete for
// its parameter tuple. Declaring the class first breaks the circle.
class CountedStringTest;

// One entry point, called with a counted string through `form`; it checks what came of it.
struct EntryCase {
    // The name becomes part of the GoogleTest test name, so it must be unique in its table and
    // hold only letters and digits.
    const char *name;
    // The function returns void so that a check can use the ASSERT macros. Such a macro leaves the
    // check only, not the test that called it.
    std::function<void(CountedStringTest &test, Form &form)> check;
};

// The table holds a factory, not a form, because a std::unique_ptr can't be copied along with the
// test parameters. It also gives each test a form of its own.
struct FormCase {
    const char *name;
    std::function<std::unique_ptr<Form>()> make;
};

// Failures name the case.
void PrintTo(const EntryCase &entry, std::ostream *out)
{
    *out << entry.name;
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the same namespace as
// the type it prints.
void PrintTo(const FormCase &form, std::ostream *out)
{
    *out << form.name;
}

// The cases are lambdas outside the class, so they reach only its public members; that is why the
// names they use from OdbcTest are brought in under `public`.
class CountedStringTest : public OdbcTest,
                          public ::testing::WithParamInterface<std::tuple<EntryCase, FormCase>> {
public:
    // The cases below use the fixture's connection and statements.
    using OdbcTest::m_connected;
    using OdbcTest::m_dbc;
    using OdbcTest::m_dir;
    using OdbcTest::newStatement;
    using OdbcTest::run;

    // The form is chosen and the file copied here, but no connection is opened: the DriverConnect
    // case has to make it with its counted string, and the other cases call connectPlainly()
    // first.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        // Each test works on its own copy, so a driver that damages or removes the file can't
        // spoil the fixture for the tests after it. fs::copy_file throws if the target exists, so
        // the folder must not hold one yet.
        m_file = m_dir.path() / kAccessFile;
        fs::copy_file(jettest::fixture(kAccessFile), m_file);
        m_form = std::get<1>(GetParam()).make();
    }

    // "DRIVER={...};DBQ=<copy>", with DBQ last, as the Qt plugin passes it.
    std::string connectionString() const
    {
        // No semicolon follows the path. The counted NUL therefore comes straight after the file
        // name, which is the position the DriverConnect case is about; a closing semicolon would
        // hide it.
        return std::string("DRIVER={") + odbctest::kDriverName + "};DBQ=" + m_file.string();
    }

    // Connects with a plain string, to test the other entry points.
    void connectPlainly()
    {
        // This is the fixture's own driverConnect, not the form's, so a failure here is not blamed
        // on the entry point under test. The ASSERT leaves this function only, so callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_ODBC_OK(driverConnect(connectionString()), SQL_HANDLE_DBC, m_dbc);
    }

    // The rows a catalogue call gave, or a failure naming the call.
    std::vector<odbctest::Row> rowsOf(SQLHSTMT stmt, SQLRETURN rc, const char *call)
    {
        // The catalogue call has already run when its return code arrives as an argument, so the
        // statement's diagnostics describe that call.
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << call << "\n" << describe(SQL_HANDLE_STMT, stmt);
        // A failed call gives no rows, so the caller's check on the number of rows fails too and
        // no case passes by accident.
        if (!SQL_SUCCEEDED(rc))
            return {};
        return odbctest::fetchAll(stmt);
    }

    fs::path m_file;
    std::unique_ptr<Form> m_form;
};

TEST_P(CountedStringTest, ReadsTheTextBeforeTheNul)
{
    // Nothing may be added after this call without care: a fatal failure inside the check returns
    // here, and the test would carry on.
    std::get<0>(GetParam()).check(*this, *m_form);
}

const EntryCase kEntryCases[] = {
    {"DriverConnect",
     [](CountedStringTest &t, Form &form) {
         // The contents are taken before the connection is made; read afterwards, they would
         // already include any change that opening the file caused.
         const std::vector<uint8_t> before = testsupport::fileContents(t.m_file);
         std::string out;
         const SQLRETURN rc = form.driverConnect(t.m_dbc, t.connectionString(), out);
         // The flag is set before the first ASSERT, which may leave the lambda early, so the
         // fixture knows the true state of m_dbc either way.
         t.m_connected = SQL_SUCCEEDED(rc);
         // The database is the file named, not the file with a NUL after its name, and opening
         // it leaves it as it was.
         ASSERT_TRUE(fs::exists(t.m_file)) << "the database file was removed";
         EXPECT_EQ(testsupport::fileContents(t.m_file), before);
         // Success is asserted only after the file has been checked, so a refused connection still
         // reports what happened to the file.
         ASSERT_TRUE(t.m_connected) << describe(SQL_HANDLE_DBC, t.m_dbc);
         // The comparison covers the whole length, so a NUL kept at the end of the name would make
         // the two strings differ.
         EXPECT_EQ(form.info(t.m_dbc, SQL_DATABASE_NAME), t.m_file.string());
         // The driver adds its own attribute after the path. A NUL kept from the input would stand
         // between the two and fail the comparison.
         EXPECT_EQ(out, t.connectionString() + ";ExtendedAnsiSQL=1");
         EXPECT_EQ(odbctest::fetchAll(t.run("SELECT * FROM Table1")).size(), 2u);
     }},
    {"Prepare",
     [](CountedStringTest &t, Form &form) {
         ASSERT_NO_FATAL_FAILURE(t.connectPlainly());
         SQLHSTMT stmt = t.newStatement();
         ASSERT_ODBC_OK(form.prepare(stmt, "SELECT * FROM [Table1]"), SQL_HANDLE_STMT, stmt);
         ASSERT_ODBC_OK(SQLExecute(stmt), SQL_HANDLE_STMT, stmt);
         EXPECT_EQ(odbctest::fetchAll(stmt).size(), 2u);
     }},
    {"ExecDirect",
     [](CountedStringTest &t, Form &form) {
         ASSERT_NO_FATAL_FAILURE(t.connectPlainly());
         SQLHSTMT stmt = t.newStatement();
         ASSERT_ODBC_OK(form.execDirect(stmt, "SELECT * FROM [Table1]"), SQL_HANDLE_STMT, stmt);
         EXPECT_EQ(odbctest::fetchAll(stmt).size(), 2u);
     }},
    {"NativeSql",
     [](CountedStringTest &t, Form &form) {
         ASSERT_NO_FATAL_FAILURE(t.connectPlainly());
         std::string out;
         ASSERT_ODBC_OK(form.nativeSql(t.m_dbc, "SELECT TOP 1 * FROM [Table1]", out),
                        SQL_HANDLE_DBC, t.m_dbc);
         // The statement as SQLite's engine gets it.
         EXPECT_EQ(out, "SELECT * FROM \"Table1\" LIMIT 1");
     }},
    {"Tables",
     [](CountedStringTest &t, Form &form) {
         ASSERT_NO_FATAL_FAILURE(t.connectPlainly());
         SQLHSTMT stmt = t.newStatement();
         const auto rows = t.rowsOf(stmt, form.tables(stmt, "Table1", "TABLE"), "SQLTables");
         // The count is asserted fatally because the next line indexes the first row.
         ASSERT_EQ(rows.size(), 1u);
         // Row indexes start at 0, so 2 is the third column of SQLTables, TABLE_NAME.
         EXPECT_EQ(rows[0].at(2), "Table1");
     }},
    {"Columns",
     [](CountedStringTest &t, Form &form) {
         ASSERT_NO_FATAL_FAILURE(t.connectPlainly());
         SQLHSTMT stmt = t.newStatement();
         EXPECT_EQ(t.rowsOf(stmt, form.columns(stmt, "Table1"), "SQLColumns").size(), 9u);
     }},
    {"PrimaryKeys",
     [](CountedStringTest &t, Form &form) {
         ASSERT_NO_FATAL_FAILURE(t.connectPlainly());
         SQLHSTMT stmt = t.newStatement();
         const auto rows = t.rowsOf(stmt, form.primaryKeys(stmt, "Table1"), "SQLPrimaryKeys");
         ASSERT_EQ(rows.size(), 1u);
         // Index 3 is COLUMN_NAME, the fourth column of SQLPrimaryKeys. The result has one row for
         // each key column, hence a single row for this table.
         EXPECT_EQ(rows[0].at(3), "A");
     }},
    {"SpecialColumns",
     [](CountedStringTest &t, Form &form) {
         ASSERT_NO_FATAL_FAILURE(t.connectPlainly());
         SQLHSTMT stmt = t.newStatement();
         const auto rows = t.rowsOf(stmt, form.specialColumns(stmt, "Table1"), "SQLSpecialColumns");
         ASSERT_EQ(rows.size(), 1u);
         // SQLSpecialColumns begins with SCOPE, so the column name is at index 1 here and not at
         // 3.
         EXPECT_EQ(rows[0].at(1), "A");
     }},
    {"Statistics",
     [](CountedStringTest &t, Form &form) {
         ASSERT_NO_FATAL_FAILURE(t.connectPlainly());
         SQLHSTMT stmt = t.newStatement();
         // SQLStatistics can mix a row about the table itself with the rows of its indexes, so the
         // case asks only that something was found.
         EXPECT_FALSE(t.rowsOf(stmt, form.statistics(stmt, "Table1"), "SQLStatistics").empty());
     }},
};

const FormCase kForms[] = {
    {"Ansi", [] { return std::make_unique<AnsiForm>(); }},
    {"Wide", [] { return std::make_unique<WideForm>(); }},
};

// "DriverConnectAnsi", "DriverConnectWide" and so on.
struct EntryAndFormName {
    // The tuple's order is that of the generators given to Combine below, entry first and form
    // second.
    std::string
    operator()(const ::testing::TestParamInfo<std::tuple<EntryCase, FormCase>> &param) const
    {
        return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
    }
};

// Nine entry points in two forms make 18 tests; a new row in either table is picked up without
// further changes.
INSTANTIATE_TEST_SUITE_P(Strings, CountedStringTest,
                         ::testing::Combine(::testing::ValuesIn(kEntryCases),
                                            ::testing::ValuesIn(kForms)),
                         EntryAndFormName());

// A value bound with SQLBindParameter whose indicator counts its bytes, the NUL included.
struct ParameterCase {
    const char *name;
    bool access; // the Access file, or an SQLite file
    const char *table;
    const char *column;
    // The C type decides what a trailing zero means: the end of the text for the character types,
    // a byte of the value for SQL_C_BINARY.
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    // These are the raw bytes of the C buffer. "Anna" with its NUL takes 5 bytes as SQL_C_CHAR and
    // 10 as SQL_C_WCHAR.
    std::string bytes;
    std::vector<std::string> remaining; // the first column of the rows left after the delete
};

void PrintTo(const ParameterCase &parameter, std::ostream *out)
{
    *out << parameter.name;
}

class CountedParameterTest : public OdbcTest,
                             public ::testing::WithParamInterface<ParameterCase> { };

// Text ends at its NUL and finds its row; a binary value's NUL is data and finds only the row
// that holds it.
TEST_P(CountedParameterTest, DeletesTheRowTheValueNames)
{
    const ParameterCase &c = GetParam();
    fs::path file = m_dir.path() / kAccessFile;
    // Either way the table has two rows, one to delete and one to keep. In the SQLite file the two
    // binary values differ only in a trailing zero byte, so a driver that cut the zero off would
    // delete row 1 in place of row 2.
    if (c.access)
        fs::copy_file(jettest::fixture(kAccessFile), file);
    else
        file = createDatabase("CREATE TABLE t(id LONG PRIMARY KEY, name TEXT(20), data BINARY(2));"
                              "INSERT INTO t VALUES(1, 'Anna', X'0A'), (2, 'Berta', X'0A00');");
    ASSERT_NO_FATAL_FAILURE(connect(file));

    SQLHSTMT stmt = newStatement();
    const std::string sql = std::string("DELETE FROM ") + c.table + " WHERE " + c.column + " = ?";
    ASSERT_ODBC_OK(SQLPrepare(stmt, sqlText(sql), SQL_NTS), SQL_HANDLE_STMT, stmt);
    // SQLBindParameter stores the addresses and the driver reads them at SQLExecute, so the buffer
    // and the indicator must outlive that call. The copy also gives the writable pointer that the
    // const case can't.
    std::string buffer = c.bytes;
    SQLLEN indicator = static_cast<SQLLEN>(buffer.size());
    ASSERT_ODBC_OK(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c.cType, c.sqlType, 20, 0,
                                    buffer.data(), indicator, &indicator),
                   SQL_HANDLE_STMT, stmt);
    // A delete that matches no row returns SQL_NO_DATA in ODBC 3, so asking for exactly
    // SQL_SUCCESS already catches a value that missed its row.
    EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << describe(SQL_HANDLE_STMT, stmt);
    // Starting at -1 keeps a count the driver never wrote from passing as 1.
    SQLLEN count = -1;
    ASSERT_ODBC_OK(SQLRowCount(stmt, &count), SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(count, 1);

    std::vector<std::string> remaining;
    for (const auto &row : odbctest::fetchAll(run(std::string("SELECT * FROM ") + c.table)))
        remaining.push_back(row.at(0).value_or("NULL"));
    // The count shows that one row went; this shows that it was the right one.
    EXPECT_EQ(remaining, c.remaining);
}

std::string wideBytes(const std::u16string &text)
{
    // The length comes from size(), so a NUL counted into the text is kept: u"a\0" of length 2
    // gives 4 bytes, in the machine's own byte order.
    return std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2);
}

// The lengths are spelled out because a string built from the bare literal would stop at the first
// NUL and lose the very byte under test. In SqliteBinary the value is 0A 00, which matches row 2
// and leaves row 1; the two SQLite text cases match Anna in row 1 and leave row 2.
const ParameterCase kParameterCases[] = {
    {"SqliteChar", false, "t", "name", SQL_C_CHAR, SQL_VARCHAR, std::string("Anna\0", 5), {"2"}},
    {"SqliteWChar",
     false,
     "t",
     "name",
     SQL_C_WCHAR,
     SQL_WVARCHAR,
     wideBytes(std::u16string(u"Anna\0", 5)),
     {"2"}},
    {"SqliteBinary", false, "t", "data", SQL_C_BINARY, SQL_BINARY, std::string("\x0A\0", 2), {"1"}},
    {"AccessChar",
     true,
     "Table1",
     "A",
     SQL_C_CHAR,
     SQL_WVARCHAR,
     std::string("a\0", 2),
     {"abcdefg"}},
    {"AccessWChar",
     true,
     "Table1",
     "A",
     SQL_C_WCHAR,
     SQL_WVARCHAR,
     wideBytes(std::u16string(u"a\0", 2)),
     {"abcdefg"}},
};

INSTANTIATE_TEST_SUITE_P(Strings, CountedParameterTest, ::testing::ValuesIn(kParameterCases),
                         odbctest::CaseName());

} // namespace
