// SQL on Access files: statements that clients send, run through the driver on real Access
// files and on SQLite copies of the same tables that the driver itself made, with the same
// answers; deletes of any WHERE, in transactions; and what stays refused.

#include "TestFiles.h"
#include "jet_files.h"
#include "odbc_fixture.h"

#include "common/case_fold.h"
#include "jet/database.h"
#include "jet/index_tree.h"
#include "jet/sort_order.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

using odbctest::Row;
using odbctest::sqlText;

// The rows as "a|b;c|d", Null as "~", for short expected answers.
std::string joined(const std::vector<Row> &rows)
{
    std::string out;
    for (const Row &row : rows) {
        if (!out.empty())
            out += ";";
        for (size_t i = 0; i < row.size(); ++i)
            out += (i ? "|" : "") + row[i].value_or("~");
    }
    return out;
}

class AccessSqlTest : public odbctest::OdbcTest {
protected:
    fs::path copyOf(const char *name)
    {
        const fs::path file = m_dir.path() / name;
        fs::copy_file(jettest::fixture(name), file);
        return file;
    }

    // Reads every table named through the driver and writes it into a new SQLite file with the
    // types the driver reports and the values as the driver's engine sees them, so that the
    // same statement can run on both.
    fs::path sqliteCopy(const std::vector<std::string> &tables)
    {
        const fs::path copy = m_dir.path() / "copy.db";
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
        const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> closer(db, sqlite3_close);
        for (const std::string &table : tables) {
            // The declared types, as SQLColumns tells them.
            SQLHSTMT columns = newStatement();
            EXPECT_ODBC_OK(
                SQLColumns(columns, nullptr, 0, nullptr, 0, sqlText(table), SQL_NTS, nullptr, 0),
                SQL_HANDLE_STMT, columns);
            std::string create = "CREATE TABLE \"" + table + "\"(";
            std::vector<SQLSMALLINT> types;
            for (const Row &column : odbctest::fetchAll(columns)) {
                std::string type = *column.at(5);
                if (type == "TEXT")
                    type += "(" + *column.at(6) + ")";
                create += (types.empty() ? "\"" : ", \"") + *column.at(3) + "\" " + type;
                types.push_back(SQLSMALLINT(std::stoi(*column.at(4))));
            }
            EXPECT_EQ(sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr),
                      SQLITE_OK);
            std::string insert = "INSERT INTO \"" + table + "\" VALUES (";
            for (size_t i = 0; i < types.size(); ++i)
                insert += i ? ", ?" : "?";
            sqlite3_stmt *add = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &add, nullptr), SQLITE_OK);
            SQLHSTMT rows = run("SELECT * FROM [" + table + "] WHERE 1 = 1");
            while (SQL_SUCCEEDED(SQLFetch(rows))) {
                sqlite3_reset(add);
                for (size_t i = 0; i < types.size(); ++i) {
                    const auto number = SQLUSMALLINT(i + 1);
                    const int at = int(i + 1);
                    SQLLEN indicator = 0;
                    switch (types[i]) {
                    case SQL_BIT:
                    case SQL_TINYINT:
                    case SQL_SMALLINT:
                    case SQL_INTEGER:
                    case SQL_BIGINT: {
                        SQLBIGINT value = 0;
                        SQLGetData(rows, number, SQL_C_SBIGINT, &value, 0, &indicator);
                        // Yes as Access keeps it, -1.
                        sqlite3_bind_int64(add, at, types[i] == SQL_BIT && value ? -1 : value);
                        break;
                    }
                    case SQL_REAL:
                    case SQL_FLOAT:
                    case SQL_DOUBLE:
                    case SQL_NUMERIC:
                    case SQL_DECIMAL: {
                        double value = 0;
                        SQLGetData(rows, number, SQL_C_DOUBLE, &value, 0, &indicator);
                        sqlite3_bind_double(add, at, value);
                        break;
                    }
                    default: {
                        const auto text = odbctest::columnText(rows, number);
                        indicator = text ? 0 : SQL_NULL_DATA;
                        if (text)
                            sqlite3_bind_text(add, at, text->c_str(), -1, SQLITE_TRANSIENT);
                    }
                    }
                    if (indicator == SQL_NULL_DATA)
                        sqlite3_bind_null(add, at);
                }
                EXPECT_EQ(sqlite3_step(add), SQLITE_DONE) << sqlite3_errmsg(db);
            }
            sqlite3_finalize(add);
        }
        return copy;
    }

    // The rows of `sql` on the connected file, with `parameter` bound as text to its marker.
    std::vector<Row> query(const std::string &sql, const char *parameter = nullptr)
    {
        SQLHSTMT stmt = newStatement();
        SQLLEN length = SQL_NTS;
        if (parameter)
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 50, 0,
                             const_cast<char *>(parameter), 0, &length);
        const SQLRETURN rc = SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << "\n" << odbctest::describe(SQL_HANDLE_STMT, stmt);
        return SQL_SUCCEEDED(rc) ? odbctest::fetchAll(stmt) : std::vector<Row> {};
    }

    void reconnect(const fs::path &file)
    {
        for (SQLHSTMT stmt : m_statements)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        m_statements.clear();
        ASSERT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
        m_connected = false;
        ASSERT_NO_FATAL_FAILURE(connect(file));
    }
};

struct Statement {
    const char *sql;
    const char *rows; // as joined() writes them
    const char *parameter = nullptr;
    bool onSqlite = true; // false where Access compares as SQLite does not (text without case)
};

// Table1 refers to Table3 through otherfk2 (ids 10, 11 and 13).
TEST_F(AccessSqlTest, StatementsGiveTheSameRowsOnTheAccessFileAndOnItsSqliteCopy)
{
    struct File {
        const char *name;
        std::vector<std::string> tables;
        std::vector<Statement> statements;
    };
    const File files[] = {
        {"indexTestV1997.mdb",
         {"Table1", "Table3"},
         {
             {"SELECT id, data FROM Table1 WHERE id > 1", "2|baz11-2;3|baz13"},
             {"select count(*) from Table1", "4"},
             {"SELECT otherfk1, COUNT(*) AS n FROM Table1 GROUP BY otherfk1 ORDER BY otherfk1",
              "0|1;1|2;2|1"},
             {"SELECT t1.id, t3.data FROM Table1 t1 INNER JOIN Table3 t3 ON t3.id = t1.otherfk2 "
              "ORDER BY t1.id",
              "0|bar10;1|bar11;2|bar11;3|bar13"},
             {"SELECT t3.id, t1.id FROM Table3 t3 LEFT JOIN Table1 t1 ON t1.otherfk2 = t3.id "
              "ORDER BY t3.id, t1.id",
              "10|0;11|1;11|2;12|~;13|3"},
             {"SELECT data FROM Table1 WHERE data LIKE 'baz1%' ORDER BY data",
              "baz11;baz11-2;baz13"},
             {"SELECT DISTINCT otherfk2 FROM Table1 ORDER BY 1 DESC", "13;11;10"},
             {"SELECT id FROM Table1 WHERE otherfk2 IN (SELECT id FROM Table3 WHERE data = "
              "'bar11') ORDER BY id",
              "1;2"},
             {"SELECT id FROM Table1 UNION SELECT id FROM Table3 ORDER BY 1",
              "0;1;2;3;10;11;12;13"},
             {"SELECT id FROM Table3 t WHERE NOT EXISTS (SELECT 1 FROM Table1 WHERE otherfk2 = "
              "t.id)",
              "12"},
             // What LibreOffice Base's table view sends.
             {"SELECT * FROM \"Table1\" WHERE 0 = 1", ""},
             {"SELECT * FROM \"Table1\" WHERE \"Table1\".\"id\" = ?", "2|1|11|baz11-2|0", "2"},
             {"SELECT data FROM Table3 WHERE data = ?", "bar12", "bar12"},
             {"SELECT MAX(id), MIN(data), SUM(otherfk2), AVG(id) FROM Table1", "3|baz0|45|1.5"},
             // Access SQL, as clients write it.
             {"SELECT TOP 2 [id], [data] FROM [Table1] ORDER BY [id] DESC", "3|baz13;2|baz11-2"},
             {"SELECT data & '/' & otherfk2 FROM Table1 WHERE id Mod 2 = 1 ORDER BY 1",
              "baz11/11;baz13/13"},
             {"SELECT IIf(id > 1, 'big', 'small'), id \\ 2 FROM Table1 WHERE id <> 2 ORDER BY id",
              "small|0;small|0;big|1"},
             {"SELECT {fn UCASE(data)}, Left(data, 3), Len(data) FROM Table3 WHERE id = 10",
              "BAR10|bar|5"},
             // DISTINCTROW keeps rows that differ in any column, shown or not.
             {"SELECT DISTINCTROW otherfk1 FROM Table1 WHERE otherfk1 = 1", "1;1"},
             {"SELECT t3.id FROM {oj Table3 t3 LEFT OUTER JOIN Table1 t1 ON t1.otherfk2 = t3.id} "
              "WHERE t1.id IS NULL",
              "12"},
             {"SELECT Nz(MAX(id), -1) FROM Table1 WHERE id > 100", "-1"},
             // Access compares text without regard to case.
             {"SELECT id FROM Table3 WHERE data = 'BAR10'", "10", nullptr, false},
             {"SELECT id FROM Table3 WHERE data = ?", "13", "Bar13", false},
         }},
        {"testV2010.accdb",
         {"Table1"},
         {
             {"SELECT A, H FROM Table1 WHERE H > 1", "abcdefg|3.5000"},
             {"SELECT A FROM Table1 WHERE H = 3.5", "abcdefg"},
             {"SELECT A FROM Table1 WHERE H = ?", "abcdefg", "3.50"},
             {"SELECT A, G FROM Table1 WHERE G < '1980-01-01'", "abcdefg|1974-09-21 00:00:00"},
             {"SELECT A FROM Table1 WHERE G = ?", "a", "1981-12-12 00:00:00"},
             {"SELECT A FROM Table1 WHERE I <> 0", "abcdefg"},
             {"SELECT A FROM Table1 WHERE I = -1", "abcdefg"},
             {"SELECT A FROM Table1 WHERE I = 2", ""},
             {"SELECT A, I FROM Table1 WHERE I = 0", "a|0"},
             {"SELECT SUM(H), MAX(G), MIN(F), COUNT(C) FROM Table1", "3.5|1981-12-12 00:00:00|0|2"},
             {"SELECT A || B AS AB, E * 2 FROM Table1 ORDER BY E DESC",
              "abcdefghijklmnop|666666666;ab|0"},
             {"SELECT A FROM Table1 WHERE G = #9/21/1974#", "abcdefg"},
             {"SELECT A + B, G + 1, G - #9/20/1974#, E - 1 FROM Table1 WHERE E > 0",
              "abcdefghijklmnop|1974-09-22 00:00:00|1|333333332"},
             {"SELECT A FROM Table1 WHERE G < {d '1980-01-01'}", "abcdefg"},
             {"SELECT A, Year(G), Month(G) FROM Table1 WHERE G >= {ts '1981-12-12 00:00:00'}",
              "a|1981|12"},
             {"SELECT A FROM Table1 WHERE I = True", "abcdefg"},
             {"SELECT A FROM Table1 WHERE I = False", "a"},
             {"SELECT TOP 1 A FROM Table1 ORDER BY H DESC", "abcdefg"},
             {"SELECT Format(H, '0.00'), DateAdd('d', 1, G) FROM Table1 WHERE A = 'a'",
              "0.00|1981-12-13 00:00:00"},
         }},
    };
    for (const File &file : files) {
        SCOPED_TRACE(file.name);
        const fs::path access = copyOf(file.name);
        ASSERT_NO_FATAL_FAILURE(connect(access));
        const fs::path copy = sqliteCopy(file.tables);
        std::vector<std::vector<Row>> answers;
        for (const Statement &statement : file.statements) {
            SCOPED_TRACE(statement.sql);
            answers.push_back(query(statement.sql, statement.parameter));
            EXPECT_EQ(joined(answers.back()), statement.rows);
        }
        ASSERT_NO_FATAL_FAILURE(reconnect(copy));
        for (size_t i = 0; i < file.statements.size(); ++i) {
            const Statement &statement = file.statements[i];
            SCOPED_TRACE(statement.sql);
            if (statement.onSqlite) {
                EXPECT_EQ(query(statement.sql, statement.parameter), answers[i]);
            }
        }
        fs::remove(copy);
        ASSERT_NO_FATAL_FAILURE(reconnect(access));
        ASSERT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
        m_connected = false;
    }
}

// Result columns of an expression are described from what the engine computes, and a Yes/No
// column read as a bit is 0 or 1 whichever path reads it.
TEST_F(AccessSqlTest, ColumnsAreDescribedAndYesNoReadsAsABit)
{
    ASSERT_NO_FATAL_FAILURE(connect(copyOf("testV2010.accdb")));
    for (const char *sql : {"SELECT I FROM Table1 ORDER BY A", "SELECT * FROM Table1"}) {
        SCOPED_TRACE(sql);
        SQLHSTMT stmt = run(sql);
        SQLSMALLINT count = 0;
        SQLNumResultCols(stmt, &count);
        std::vector<int> bits;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            unsigned char bit = 7;
            SQLLEN indicator = 0;
            EXPECT_ODBC_OK(
                SQLGetData(stmt, SQLUSMALLINT(count == 1 ? 1 : 9), SQL_C_BIT, &bit, 0, &indicator),
                SQL_HANDLE_STMT, stmt);
            bits.push_back(bit);
        }
        EXPECT_EQ(bits, (std::vector<int> {0, 1}));
    }
    // A text column's size is in characters for a wide application and in bytes of UTF-8 for
    // an ANSI one, which sizes its buffers from it: up to three a character.
    SQLHSTMT stmt = run("SELECT A AS Name, H * 2 AS Twice FROM Table1");
    char name[32] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0, wideSize = 0;
    ASSERT_ODBC_OK(SQLDescribeCol(stmt, 1, reinterpret_cast<SQLCHAR *>(name), sizeof name,
                                  &nameLength, &type, &size, &digits, &nullable),
                   SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(
        SQLDescribeColW(stmt, 1, nullptr, 0, nullptr, nullptr, &wideSize, nullptr, nullptr),
        SQL_HANDLE_STMT, stmt);
    EXPECT_STREQ(name, "Name");
    EXPECT_EQ(type, SQL_WVARCHAR);
    EXPECT_EQ(wideSize, 50u);
    EXPECT_EQ(size, 150u);
    // Access's text compares without regard to case, through the engine and the direct read.
    for (SQLHSTMT read : {stmt, run("SELECT * FROM Table1")}) {
        SQLLEN sensitive = -1;
        SQLColAttributeW(read, 1, SQL_DESC_CASE_SENSITIVE, nullptr, 0, nullptr, &sensitive);
        EXPECT_EQ(sensitive, SQL_FALSE);
    }
    // ... and the type catalogue says so of its text types, which a client reads before it
    // compares.
    for (const SQLSMALLINT textType : {SQL_WVARCHAR, SQL_WLONGVARCHAR, SQL_VARCHAR}) {
        SQLHSTMT types = newStatement();
        ASSERT_ODBC_OK(SQLGetTypeInfo(types, textType), SQL_HANDLE_STMT, types);
        ASSERT_ODBC_OK(SQLFetch(types), SQL_HANDLE_STMT, types);
        SQLSMALLINT caseSensitive = -1;
        SQLLEN indicator = 0;
        SQLGetData(types, 8, SQL_C_SSHORT, &caseSensitive, 0, &indicator);
        EXPECT_EQ(caseSensitive, SQL_FALSE) << textType;
    }
    for (const SQLUSMALLINT field : {SQL_DESC_LENGTH, SQL_DESC_DISPLAY_SIZE}) {
        SQLLEN narrow = 0, wide = 0;
        SQLColAttribute(stmt, 1, field, nullptr, 0, nullptr, &narrow);
        SQLColAttributeW(stmt, 1, field, nullptr, 0, nullptr, &wide);
        EXPECT_EQ(narrow, 3 * wide) << field;
        SQLColAttribute(stmt, 2, field, nullptr, 0, nullptr, &narrow);
        SQLColAttributeW(stmt, 2, field, nullptr, 0, nullptr, &wide);
        EXPECT_EQ(narrow, wide) << field; // a number's size is the same for both
    }
    // The bytes of the text: UTF-8 for an ANSI application, UTF-16 for a wide one.
    for (const SQLUSMALLINT field : {SQL_COLUMN_LENGTH, SQL_DESC_OCTET_LENGTH}) {
        SQLLEN narrow = 0, wide = 0;
        SQLColAttribute(stmt, 1, field, nullptr, 0, nullptr, &narrow);
        SQLColAttributeW(stmt, 1, field, nullptr, 0, nullptr, &wide);
        EXPECT_EQ(narrow, 150) << field;
        EXPECT_EQ(wide, 100) << field;
    }
}

// A delete with any WHERE removes exactly the rows it names, in one transaction with what it
// takes along; a rollback leaves the file byte for byte as it was.
TEST_F(AccessSqlTest, DeletesWithAnyWhereInTransactions)
{
    const fs::path file = copyOf("indexTestV1997.mdb");
    const std::vector<uint8_t> before = testsupport::fileContents(file);
    ASSERT_NO_FATAL_FAILURE(connect(file));
    ASSERT_ODBC_OK(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                   SQL_HANDLE_DBC, m_dbc);
    SQLHSTMT remove = run("DELETE FROM Table1 WHERE data LIKE 'baz11%' OR id = 3");
    SQLLEN count = 0;
    SQLRowCount(remove, &count);
    EXPECT_EQ(count, 3);
    // The transaction sees its own deletes; the file does not have them yet.
    EXPECT_EQ(joined(query("SELECT id FROM Table1")), "0");
    EXPECT_EQ(testsupport::fileContents(file), before);
    ASSERT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, m_dbc);
    EXPECT_EQ(joined(query("SELECT id FROM Table1 ORDER BY id")), "0;1;2;3");
    EXPECT_EQ(testsupport::fileContents(file), before);

    // A statement that fails takes back only its own deletes; the transaction's earlier ones
    // stay until it ends.
    run("DELETE FROM Table1 WHERE id = 0");
    SQLHSTMT refused = newStatement();
    EXPECT_EQ(
        SQLExecDirect(refused, sqlText("DELETE FROM Table3 WHERE id = 12 OR id = 13"), SQL_NTS),
        SQL_ERROR);
    const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, refused);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, "23000");
    EXPECT_EQ(joined(query("SELECT id FROM Table3 ORDER BY id")), "10;11;12;13");
    ASSERT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT), SQL_HANDLE_DBC, m_dbc);
    ASSERT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
    m_connected = false;
    m_statements.clear();
    // MDBTools reads the file as the transaction left it: its header line and the rows.
    EXPECT_EQ(
        jettest::exported(file, "Table1"),
        (std::multiset<std::string> {"id,otherfk1,otherfk2,data,otherfk3", "1,1,11,\"baz11\",0",
                                     "2,1,11,\"baz11-2\",0", "3,2,13,\"baz13\",0"}));
    EXPECT_EQ(jettest::exported(file, "Table3").size(), 5u);
}

// A condition on an indexed column finds its rows through the index, and they are the rows a
// scan of every row finds: every first column of an index in files of each format, each
// comparison, with values from the rows themselves and values between them. (`+column` keeps
// SQLite from offering the condition to the table, so it scans.) A GUID, date or currency key
// bound as the driver hands it out is found exactly either way.
TEST_F(AccessSqlTest, ConditionsOnIndexedColumnsFindWhatAScanFinds)
{
    namespace jet = liteaccess::jet;
    size_t compared = 0;
    for (const char *name :
         {"testIndexCodesV1997.mdb", "compIndexTestV2000.mdb", "indexTestV1997.mdb",
          "testV2010.accdb", "indexTestV2010.accdb", "binIdxTestV2010.accdb"}) {
        SCOPED_TRACE(name);
        const fs::path file = copyOf(name);
        const jet::Database db(file.string());
        ASSERT_NO_FATAL_FAILURE(connect(file));
        for (const auto &entry : db.userTables()) {
            const jet::TableDef table = db.table(entry.name);
            std::set<std::string> columns;
            for (const jet::IndexDef *index : jet::physicalIndexes(table))
                columns.insert(table.columns[index->columns[0].column].name);
            for (const std::string &column : columns) {
                SCOPED_TRACE(entry.name + "." + column);
                const std::string from = " FROM [" + entry.name + "] WHERE ";
                const std::string quoted = "[" + column + "]";
                std::vector<std::optional<std::string>> values;
                for (const Row &row : query("SELECT " + quoted + from + "1 = 1 ORDER BY 1"))
                    values.push_back(row[0]);
                if (values.empty())
                    continue;
                std::vector<std::optional<std::string>> probes
                    = {values.front(), values[values.size() / 2], values.back()};
                SQLHSTMT describe = run("SELECT " + quoted + from + "0 = 1");
                SQLSMALLINT type = 0;
                SQLDescribeColW(describe, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr);
                // Yes/No equality is by truth (a bit parameter of 1 finds Yes), which SQLite's own
                // comparison with -1 does not share.
                if (type == SQL_BIT)
                    continue;
                if (type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT)
                    probes.push_back(std::to_string(std::stoll(*values.back()) / 2) + ".5");
                for (const auto &probe : probes) {
                    for (const char *op : {"=", "<", "<=", ">", ">="}) {
                        SCOPED_TRACE(std::string(op) + " " + probe.value_or("NULL"));
                        if (!probe)
                            continue;
                        auto rows = [&](const std::string &left) {
                            SQLHSTMT stmt = newStatement();
                            SQLLEN length = SQL_NTS;
                            double number = 0;
                            const bool numeric = type != SQL_WVARCHAR && type != SQL_WCHAR
                                && type != SQL_TYPE_TIMESTAMP && type != SQL_GUID
                                && type != SQL_WLONGVARCHAR && type != SQL_VARBINARY
                                && type != SQL_BINARY && type != SQL_LONGVARBINARY;
                            const bool binary = type == SQL_VARBINARY || type == SQL_BINARY;
                            std::string bytes; // a binary value's hex text, as bytes
                            for (size_t i = 0; binary && i + 1 < probe->size(); i += 2)
                                bytes.push_back(char(std::stoi(probe->substr(i, 2), nullptr, 16)));
                            SQLLEN size = SQLLEN(bytes.size());
                            if (binary) {
                                SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY,
                                                 SQL_VARBINARY, bytes.size(), 0, bytes.data(), size,
                                                 &size);
                            } else if (numeric) {
                                number = std::stod(*probe);
                                SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE,
                                                 0, 0, &number, 0, nullptr);
                            } else {
                                SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                                 255, 0, const_cast<char *>(probe->c_str()), 0,
                                                 &length);
                            }
                            const std::string sql = "SELECT *" + from + left + " " + op + " ?";
                            EXPECT_ODBC_OK(SQLExecDirect(stmt, sqlText(sql), SQL_NTS),
                                           SQL_HANDLE_STMT, stmt);
                            std::vector<Row> found = odbctest::fetchAll(stmt);
                            std::sort(found.begin(), found.end());
                            return found;
                        };
                        EXPECT_EQ(rows(quoted), rows("+" + quoted));
                        ++compared;
                    }
                }
                EXPECT_EQ(query("SELECT COUNT(*)" + from + quoted + " IS NULL"),
                          query("SELECT COUNT(*)" + from + "+" + quoted + " IS NULL"));
            }
        }
        ASSERT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
        m_connected = false;
        m_statements.clear();
    }
    EXPECT_GE(compared, 300u);
}

// Reading takes no lock: a scan along an index goes on while another program deletes rows
// whose entries it has read, and passes them by instead of calling the file damaged.
TEST_F(AccessSqlTest, AnIndexScanPassesByRowsAnotherProgramDeletes)
{
    const fs::path file = copyOf("compIndexTestV2000.mdb");
    ASSERT_NO_FATAL_FAILURE(connect(file));
    // No ORDER BY: the rows come one by one along the index, not sorted all at once.
    const std::string sql = "SELECT CD_AGENTE FROM Table1 WHERE CD_AGENTE > 0";
    const std::vector<Row> all = query(sql);
    ASSERT_GT(all.size(), 3u);
    SQLHSTMT scan = run(sql);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(scan)));

    // A second connection is another program as far as the file goes: a reader of its own.
    SQLHDBC other = SQL_NULL_HDBC;
    ASSERT_ODBC_OK(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &other), SQL_HANDLE_ENV, m_env);
    const std::string connection = odbctest::connectionString(file.string());
    ASSERT_ODBC_OK(SQLDriverConnect(other, nullptr, sqlText(connection), SQL_NTS, nullptr, 0,
                                    nullptr, SQL_DRIVER_NOPROMPT),
                   SQL_HANDLE_DBC, other);
    SQLHSTMT remove = SQL_NULL_HSTMT;
    ASSERT_ODBC_OK(SQLAllocHandle(SQL_HANDLE_STMT, other, &remove), SQL_HANDLE_DBC, other);
    // The next row the scan comes to.
    const std::string next = "DELETE FROM Table1 WHERE CD_AGENTE = " + *all[1][0];
    ASSERT_ODBC_OK(SQLExecDirect(remove, sqlText(next), SQL_NTS), SQL_HANDLE_STMT, remove);
    SQLFreeHandle(SQL_HANDLE_STMT, remove);
    SQLDisconnect(other);
    SQLFreeHandle(SQL_HANDLE_DBC, other);

    EXPECT_EQ(odbctest::fetchAll(scan), std::vector<Row>(all.begin() + 2, all.end()));
}

// ORDER BY sorts text as the file's own indexes order it, without regard to case: for every
// ascending index over one text column in files of each sort order, the rows come in the order
// of the keys Access writes in such an index (the text key tests check those keys against the
// entries Access wrote), for the text with its case folded.
TEST_F(AccessSqlTest, TextSortsInTheOrderOfTheFilesIndexes)
{
    namespace jet = liteaccess::jet;
    size_t compared = 0;
    for (const char *name :
         {"testIndexCodesV1997.mdb", "testUnicodeCompV2003.mdb", "testEmoticonsV2010.accdb"}) {
        SCOPED_TRACE(name);
        const fs::path file = copyOf(name);
        const jet::Database db(file.string());
        ASSERT_NO_FATAL_FAILURE(connect(file));
        for (const auto &entry : db.userTables()) {
            const jet::TableDef table = db.table(entry.name);
            for (const jet::IndexDef *index : jet::physicalIndexes(table)) {
                const jet::ColumnDef &column = table.columns[index->columns[0].column];
                if (index->columns.size() != 1 || !index->columns[0].ascending
                    || column.kind != jet::ColumnKind::Text)
                    continue;
                SCOPED_TRACE(entry.name + "." + column.name);
                const std::string quoted = "[" + column.name + "]";
                const std::vector<Row> rows
                    = query("SELECT " + quoted + " FROM [" + entry.name + "] ORDER BY " + quoted);
                EXPECT_EQ(rows.size(), jet::readIndexEntries(db.file(), table, *index).size());
                std::string last;
                for (const Row &row : rows) {
                    if (!row[0]) {
                        EXPECT_EQ(last, "") << "a Null after text";
                        continue;
                    }
                    std::u16string folded;
                    for (const char32_t c : liteaccess::unicode::foldName(*row[0]))
                        folded.push_back(char16_t(c)); // the files' text is all in the BMP
                    std::string key;
                    if (!jet::appendTextKey(column.sortOrder, folded, true, key))
                        continue; // ordered after what the order encodes, by code point
                    EXPECT_LE(last, key) << *row[0];
                    last = key;
                }
                ++compared;
            }
        }
        ASSERT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
        m_connected = false;
        m_statements.clear();
    }
    EXPECT_GE(compared, 10u);
}

} // namespace
