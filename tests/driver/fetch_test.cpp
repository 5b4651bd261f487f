// Fetching: one row at a time, row arrays bound column-wise and row-wise (the viewer fetches
// blocks of 50), long values read with SQLGetData in parts, and zero-length probes.

#include "odbc_fixture.h"

#include <array>
#include <cstring>

namespace {

using odbctest::describe;
using odbctest::OdbcTest;

// 120 rows make two full blocks of 50 and a last one of 20. The script and the block loops spell
// these numbers out, so they have to change together.
constexpr int kRows = 120;
constexpr int kBlock = 50;

// Rows 1..120; every seventh name is NULL; amount is id * 1.5.
const char *const kScript
    = "CREATE TABLE test(id LONG PRIMARY KEY, name TEXT(20), amount DOUBLE);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)"
      " INSERT INTO test SELECT i, CASE WHEN i % 7 = 0 THEN NULL ELSE 'row ' || i END, i * 1.5"
      " FROM n;";

// Mirrors the CASE in the script: ids 7, 14 and so on up to 119 have no name.
bool nameIsNull(int id)
{
    return id % 7 == 0;
}

// Mirrors the script's 'row ' || i. It gives a text for every id, so callers ask nameIsNull first.
std::string nameOf(int id)
{
    return "row " + std::to_string(id);
}

// Asks for row arrays of `size` rows, with the count of rows fetched and, where given, each
// row's status.
void setRowArrays(SQLHSTMT stmt, SQLULEN size, SQLULEN *fetched, SQLUSMALLINT *statuses = nullptr)
{
    // The assertions return from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    // The driver keeps the addresses set here and writes to them at each fetch, so the variables
    // must outlive the fetching.
    ASSERT_ODBC_OK(
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(size), 0),
        SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, fetched, 0), SQL_HANDLE_STMT,
                   stmt);
    // Without an array the attribute stays as it was, and the caller learns of problems from the
    // return code and the indicators.
    if (statuses) {
        ASSERT_ODBC_OK(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_HANDLE_STMT,
                       stmt);
    }
}

class FetchTest : public OdbcTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(connectTo(kScript));
    }
};

TEST_F(FetchTest, SingleRowsInOrderWithGetDataInAnyColumnOrder)
{
    // Bracket quoting and CR LF line breaks, as the viewer's statements have them.
    SQLHSTMT stmt = run("SELECT [id], [name], [amount]\r\nFROM [test]\r\nORDER BY [id]");
    SQLLEN rowCount = 0;
    ASSERT_ODBC_OK(SQLRowCount(stmt, &rowCount), SQL_HANDLE_STMT, stmt);
    // The number of rows in a SELECT is not known before they are fetched, and -1 says so.
    EXPECT_EQ(rowCount, -1);

    int fetched = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        // The count doubles as the expected id, because ids run from 1 without gaps and the query
        // sorts by them.
        ++fetched;
        double amount = 0;
        SQLINTEGER id = 0;
        char name[32] = {};
        SQLLEN amountInd = 0, idInd = 0, nameInd = 0;
        // The columns are read as 3, 1, 2, so the driver must allow going back to an earlier
        // column of the same row.
        ASSERT_ODBC_OK(SQLGetData(stmt, 3, SQL_C_DOUBLE, &amount, 0, &amountInd), SQL_HANDLE_STMT,
                       stmt);
        ASSERT_ODBC_OK(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, &idInd), SQL_HANDLE_STMT, stmt);
        ASSERT_ODBC_OK(SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &nameInd),
                       SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(id, fetched);
        // Multiples of 1.5 this small are exact in binary, so plain equality holds.
        EXPECT_EQ(amount, id * 1.5);
        if (nameIsNull(id)) {
            EXPECT_EQ(nameInd, SQL_NULL_DATA) << "row " << id;
        } else {
            EXPECT_EQ(std::string(name), nameOf(id));
            EXPECT_EQ(nameInd, static_cast<SQLLEN>(nameOf(id).size()));
        }
    }
    // The loop stops at anything but SQL_SUCCESS, so this check tells the true end from an error
    // or a warning.
    EXPECT_EQ(rc, SQL_NO_DATA) << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(fetched, kRows);
    // A cursor past its end stays there.
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// Checks one block of rows starting at firstId against what the script stored.
struct BlockCheck {
    // Used only in the failure message, to tell which block went wrong.
    int firstId;
    SQLULEN fetched;
    // Must point to kBlock entries, since the whole array is checked and not just the fetched
    // part.
    const SQLUSMALLINT *statuses;
};

void expectStatuses(const BlockCheck &block)
{
    for (SQLULEN i = 0; i < kBlock; ++i) {
        // In the last block 20 rows are fetched: entries 0 to 19 must say success and entries 20
        // to 49 must say that there is no row.
        const SQLUSMALLINT expected = i < block.fetched ? SQL_ROW_SUCCESS : SQL_ROW_NOROW;
        EXPECT_EQ(block.statuses[i], expected)
            << "row " << i << " of the block at " << block.firstId;
    }
}

TEST_F(FetchTest, ColumnWiseRowArraysOf50)
{
    SQLHSTMT stmt = newStatement();
    std::array<SQLINTEGER, kBlock> ids {};
    std::array<SQLLEN, kBlock> idInd {}, nameInd {}, amountInd {};
    // 21 bytes are the column's 20 characters and the terminator, enough for these ASCII names.
    std::array<std::array<char, 21>, kBlock> names {};
    std::array<double, kBlock> amounts {};
    std::array<SQLUSMALLINT, kBlock> statuses {};
    SQLULEN fetched = 0;

    ASSERT_NO_FATAL_FAILURE(setRowArrays(stmt, kBlock, &fetched, statuses.data()));
    // No bind type is set, so the default column-wise layout applies: each column has its own
    // array, and row i goes to element i.
    ASSERT_ODBC_OK(SQLBindCol(stmt, 1, SQL_C_SLONG, ids.data(), 0, idInd.data()), SQL_HANDLE_STMT,
                   stmt);
    // The buffer length is also the distance between elements, so 21 must match the inner array's
    // size; otherwise names after the first would land in the wrong place.
    ASSERT_ODBC_OK(SQLBindCol(stmt, 2, SQL_C_CHAR, names.data(), 21, nameInd.data()),
                   SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLBindCol(stmt, 3, SQL_C_DOUBLE, amounts.data(), 0, amountInd.data()),
                   SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLExecDirect(stmt,
                                 odbctest::sqlText("SELECT id, name, amount FROM test "
                                                   "ORDER BY id"),
                                 SQL_NTS),
                   SQL_HANDLE_STMT, stmt);

    int nextId = 1;
    for (SQLULEN expected : {50, 50, 20}) {
        // 0xFFFF is no row status, so an entry the driver leaves unwritten fails instead of
        // passing with the previous block's value.
        statuses.fill(0xFFFF);
        // A partly filled last block is still plain success; only the fetched count and the
        // statuses show that it is short.
        ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS)
            << describe(SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(fetched, expected);
        expectStatuses({nextId, fetched, statuses.data()});
        // nextId runs on across the blocks, which proves that no row is skipped or repeated at a
        // border: the second block starts at 51, the third at 101.
        for (SQLULEN i = 0; i < fetched; ++i, ++nextId) {
            EXPECT_EQ(ids[i], nextId);
            EXPECT_EQ(idInd[i], static_cast<SQLLEN>(sizeof(SQLINTEGER)));
            EXPECT_EQ(amounts[i], nextId * 1.5);
            if (nameIsNull(nextId)) {
                EXPECT_EQ(nameInd[i], SQL_NULL_DATA) << "row " << nextId;
            } else {
                EXPECT_EQ(std::string(names[i].data()), nameOf(nextId));
                EXPECT_EQ(nameInd[i], static_cast<SQLLEN>(nameOf(nextId).size()));
            }
        }
    }
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
    // The count must be reset as well, or a caller that trusts it would read the last 20 rows
    // again.
    EXPECT_EQ(fetched, 0u);
}

TEST_F(FetchTest, RowWiseRowArraysOf50)
{
    // One element holds a whole row, each value beside its indicator. Padding does no harm,
    // because the driver steps by sizeof(Row), which includes it.
    struct Row {
        SQLINTEGER id;
        SQLLEN idInd;
        char name[21];
        SQLLEN nameInd;
        double amount;
        SQLLEN amountInd;
    };
    std::array<Row, kBlock> rows {};
    std::array<SQLUSMALLINT, kBlock> statuses {};
    SQLULEN fetched = 0;

    SQLHSTMT stmt = newStatement();
    // A bind type other than 0 is the distance in bytes from one row to the next, for values and
    // indicators alike. Without it the driver would use column-wise spacing and write across the
    // fields.
    ASSERT_ODBC_OK(
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0),
        SQL_HANDLE_STMT, stmt);
    ASSERT_NO_FATAL_FAILURE(setRowArrays(stmt, kBlock, &fetched, statuses.data()));
    // Only the first row's addresses are bound. The id of row i goes to the address of rows[0].id
    // plus i * sizeof(Row), which is rows[i].id.
    ASSERT_ODBC_OK(SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].id, 0, &rows[0].idInd),
                   SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(
        SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameInd),
        SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLBindCol(stmt, 3, SQL_C_DOUBLE, &rows[0].amount, 0, &rows[0].amountInd),
                   SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLExecDirect(stmt,
                                 odbctest::sqlText("SELECT id, name, amount FROM test "
                                                   "ORDER BY id"),
                                 SQL_NTS),
                   SQL_HANDLE_STMT, stmt);

    int nextId = 1;
    for (SQLULEN expected : {50, 50, 20}) {
        statuses.fill(0xFFFF);
        // SQLFetch fills a whole rowset just as SQLFetchScroll does with SQL_FETCH_NEXT, so the
        // blocks are again 50, 50 and 20.
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << describe(SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(fetched, expected);
        expectStatuses({nextId, fetched, statuses.data()});
        for (SQLULEN i = 0; i < fetched; ++i, ++nextId) {
            const Row &row = rows[i];
            EXPECT_EQ(row.id, nextId);
            EXPECT_EQ(row.amount, nextId * 1.5);
            if (nameIsNull(nextId)) {
                EXPECT_EQ(row.nameInd, SQL_NULL_DATA) << "row " << nextId;
            } else {
                EXPECT_EQ(std::string(row.name), nameOf(nextId));
                EXPECT_EQ(row.nameInd, static_cast<SQLLEN>(nameOf(nextId).size()));
            }
        }
    }
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// The viewer opens empty tables too: the first block is empty, not an error.
TEST_F(FetchTest, EmptyResultGivesNoDataAtOnce)
{
    SQLHSTMT stmt = newStatement();
    std::array<SQLINTEGER, kBlock> ids {};
    std::array<SQLUSMALLINT, kBlock> statuses {};
    // Starts at 99 so that the final 0 can come only from the driver.
    SQLULEN fetched = 99;
    ASSERT_NO_FATAL_FAILURE(setRowArrays(stmt, kBlock, &fetched, statuses.data()));
    // No row matches, so there is no NULL that would need an indicator.
    ASSERT_ODBC_OK(SQLBindCol(stmt, 1, SQL_C_SLONG, ids.data(), 0, nullptr), SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(
        SQLExecDirect(stmt, odbctest::sqlText("SELECT id FROM test WHERE id > 1000"), SQL_NTS),
        SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_NO_DATA)
        << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(fetched, 0u);
}

// Refreshing the grid closes the cursor and runs the prepared query again from the start.
TEST_F(FetchTest, PreparedQueryRunsAgainAfterClose)
{
    SQLHSTMT stmt = newStatement();
    ASSERT_ODBC_OK(SQLPrepare(stmt, odbctest::sqlText("SELECT id FROM test ORDER BY id"), SQL_NTS),
                   SQL_HANDLE_STMT, stmt);
    for (int run = 0; run < 2; ++run) {
        ASSERT_ODBC_OK(SQLExecute(stmt), SQL_HANDLE_STMT, stmt);
        // Only 3 of the 120 rows are read, so the cursor is closed midway and the second run must
        // begin at 1, not at 4.
        for (int expected = 1; expected <= 3; ++expected) {
            ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << describe(SQL_HANDLE_STMT, stmt);
            EXPECT_EQ(odbctest::columnText(stmt, 1), std::to_string(expected)) << "run " << run;
        }
        // SQL_CLOSE drops the unread rows but keeps the prepared statement; with the cursor still
        // open the next SQLExecute would be refused.
        ASSERT_ODBC_OK(SQLFreeStmt(stmt, SQL_CLOSE), SQL_HANDLE_STMT, stmt);
    }
}

// A long value read with SQLGetData into a small buffer, part after part.
struct PartsCase {
    const char *name;
    SQLSMALLINT cType;
    // In bytes for wide text too, as SQLGetData counts it.
    SQLLEN bufferLength;
    std::size_t terminator; // bytes of the zero that ends each text part; 0 for binary
};

// About 12,000 bytes of mixed Latin and Cyrillic text, as UTF-8 and as UTF-16.
std::string longMemo()
{
    // The text has no apostrophe, so it can stand in an SQL literal without escaping.
    std::string memo;
    for (int i = 0; i < 300; ++i)
        memo += "Line " + std::to_string(i) + ": Съешь же ещё этих мягких булок.\n";
    return memo;
}

// Must build the same text as longMemo, since the memo is stored from that one and compared with
// this one when read as wide characters.
std::u16string longMemoUtf16()
{
    std::u16string memo;
    for (int i = 0; i < 300; ++i) {
        const std::string number = std::to_string(i);
        // Decimal digits are ASCII, so widening them char by char gives correct UTF-16.
        memo += u"Line " + std::u16string(number.begin(), number.end())
            + u": Съешь же ещё этих мягких булок.\n";
    }
    return memo;
}

std::string longBlob()
{
    std::string blob;
    // 7 and 256 share no factor, so any 256 bytes in a row hold each value once. Zero bytes
    // therefore occur, the first at i = 219 (7 * 219 + 3 = 1536), and a driver that stops at a
    // zero is caught.
    for (int i = 0; i < 3000; ++i)
        blob += static_cast<char>((i * 7 + 3) % 256);
    return blob;
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Unsigned, because a negative char would give an index outside the digits. The byte 222 gives
    // 13 and 14, so "DE".
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

class GetDataPartsTest : public OdbcTest, public ::testing::WithParamInterface<PartsCase> { };

TEST_P(GetDataPartsTest, PartsReassembleExactly)
{
    const PartsCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectTo("CREATE TABLE doc(memo MEMO, data OLEOBJECT);"
                                      "INSERT INTO doc VALUES('"
                                      + longMemo() + "', X'" + hex(longBlob()) + "');"));
    const bool binary = c.cType == SQL_C_BINARY;
    // All cases are compared as bytes, so the UTF-16 text is taken as its memory image, two bytes
    // a unit. Both temporaries live until the string has been built.
    const std::string expected = binary ? longBlob()
        : c.cType == SQL_C_WCHAR
        ? std::string(reinterpret_cast<const char *>(longMemoUtf16().data()),
                      longMemoUtf16().size() * sizeof(char16_t))
        : longMemo();

    SQLHSTMT stmt = run("SELECT memo, data FROM doc");
    ASSERT_ODBC_OK(SQLFetch(stmt), SQL_HANDLE_STMT, stmt);
    const SQLUSMALLINT column = binary ? 2 : 1;

    std::string whole;
    int parts = 0;
    for (;;) {
        // A new zeroed buffer for each part keeps leftovers of the previous part from hiding a
        // missing terminator or missing bytes.
        std::vector<char> buffer(static_cast<std::size_t>(c.bufferLength));
        SQLLEN indicator = 0;
        const SQLRETURN rc
            = SQLGetData(stmt, column, c.cType, buffer.data(), c.bufferLength, &indicator);
        // The part that completes the value returns SQL_SUCCESS; the end shows only on the call
        // after it.
        if (rc == SQL_NO_DATA)
            break;
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << describe(SQL_HANDLE_STMT, stmt);
        // The limit turns a driver that hands out the same part forever into a failure instead of
        // a hang.
        ASSERT_LT(++parts, 100) << "SQLGetData never reaches the end";
        // The indicator tells what was left before this call, this part included. For the blob of
        // 3000 bytes that is 3000, then 1976, then 952.
        const SQLLEN remaining = static_cast<SQLLEN>(expected.size() - whole.size());
        EXPECT_TRUE(indicator == remaining || indicator == SQL_NO_TOTAL)
            << "part " << parts << ": indicator " << indicator << ", remaining " << remaining;

        std::size_t partBytes;
        if (rc == SQL_SUCCESS_WITH_INFO) {
            const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
            // Each SQLGetData call replaces the records of the one before, so the warnings must
            // not pile up from part to part.
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].state, "01004");
            // A cut part fills the buffer up to the terminator: 998 of 1000 bytes for wide text,
            // all 1024 for binary.
            partBytes = buffer.size() - c.terminator;
            // A driver may stop short of a character it cannot split; the terminator shows.
            if (c.terminator == 1)
                partBytes = std::strlen(buffer.data());
        } else {
            // On the last part the indicator is the length of the part itself. SQL_NO_TOTAL is
            // negative and would become a huge size here, which the next check rejects.
            partBytes = static_cast<std::size_t>(indicator);
        }
        // Guards the append below against reading beyond the buffer.
        ASSERT_LE(partBytes + c.terminator, buffer.size());
        whole.append(buffer.data(), partBytes);
    }
    // The blob needs exactly three parts, 1024 + 1024 + 952 bytes; the memo needs more.
    EXPECT_GE(parts, 3);
    EXPECT_EQ(whole.size(), expected.size());
    // Compared through EXPECT_TRUE so that a mismatch does not print thousands of bytes; the sizes
    // are compared before it, where the numbers help.
    EXPECT_TRUE(whole == expected) << "the parts do not put back the stored value";
    // Past the end, the column keeps answering SQL_NO_DATA.
    char probe[4];
    SQLLEN indicator = 0;
    EXPECT_EQ(SQLGetData(stmt, column, c.cType, probe, sizeof probe, &indicator), SQL_NO_DATA);
}

// Cyrillic letters take two bytes in UTF-8, so the 999 usable bytes of a char part can end within
// a letter. Wide parts have 998, a whole number of units.
const PartsCase kPartsCases[] = {
    {"MemoAsChar", SQL_C_CHAR, 1000, 1},
    {"MemoAsWChar", SQL_C_WCHAR, 1000, 2},
    {"BlobAsBinary", SQL_C_BINARY, 1024, 0},
};

INSTANTIATE_TEST_SUITE_P(Fetch, GetDataPartsTest, ::testing::ValuesIn(kPartsCases),
                         odbctest::CaseName());

// A zero-length SQLGetData tells the length (or NULL) and leaves the value to be read.
struct ProbeCase {
    const char *name;
    SQLUSMALLINT column;
    SQLSMALLINT cType;
    SQLRETURN rc; // kEitherSuccess where ODBC allows both answers
    // In bytes, without a terminator, or SQL_NULL_DATA.
    SQLLEN indicator;
    std::string value; // what the full read afterwards gives
};

// An empty value and a zero-length buffer: ODBC's rules read either way (0 < 0 is false, yet
// nothing is lost), so both SQL_SUCCESS and SQL_SUCCESS_WITH_INFO are accepted.
constexpr SQLRETURN kEitherSuccess = -100;

class ZeroLengthProbeTest : public OdbcTest, public ::testing::WithParamInterface<ProbeCase> { };

TEST_P(ZeroLengthProbeTest, ReportsLengthThenReadsValue)
{
    const ProbeCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        connectTo("CREATE TABLE p(t TEXT(20), absent MEMO, empty TEXT(5), data OLEOBJECT);"
                  "INSERT INTO p VALUES('abcé', NULL, '', X'0102');"));
    SQLHSTMT stmt = run("SELECT t, absent, empty, data FROM p");
    ASSERT_ODBC_OK(SQLFetch(stmt), SQL_HANDLE_STMT, stmt);

    // The array has one byte only because it cannot have none; the length passed is 0, so nothing
    // may be written to it.
    char probe[1];
    // Neither a length nor SQL_NULL_DATA, so an indicator the driver leaves alone fails the check.
    SQLLEN indicator = -12345;
    const SQLRETURN rc = SQLGetData(stmt, c.column, c.cType, probe, 0, &indicator);
    // -100 is no ODBC return code, so the marker cannot be mistaken for a real expected result.
    if (c.rc == kEitherSuccess) {
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << rc << " " << describe(SQL_HANDLE_STMT, stmt);
    } else {
        EXPECT_EQ(rc, c.rc) << describe(SQL_HANDLE_STMT, stmt);
    }
    EXPECT_EQ(indicator, c.indicator);
    if (rc == SQL_SUCCESS_WITH_INFO) {
        // at() throws when there are no records, which fails the test instead of reading past an
        // empty vector.
        EXPECT_EQ(odbctest::diagnostics(SQL_HANDLE_STMT, stmt).at(0).state, "01004");
    }

    // A NULL has no value left to read, and the probe has told everything about it.
    if (c.indicator == SQL_NULL_DATA)
        return;
    char buffer[64] = {};
    // The same column of the same row is read again, so this succeeds only if the probe did not
    // use the value up.
    EXPECT_EQ(SQLGetData(stmt, c.column, c.cType, buffer, sizeof buffer, &indicator), SQL_SUCCESS)
        << describe(SQL_HANDLE_STMT, stmt);
    // The length comes from the expected value, because wide text and binary may hold zero bytes
    // where a C string would end.
    EXPECT_EQ(std::string(buffer, c.value.size()), c.value);
}

// "abcé" is 5 bytes in UTF-8, as é takes two, and 8 in UTF-16. The wide value is given its length
// explicitly, since each ASCII letter carries a zero byte. For the empty text the expected value
// is the terminator, so that one byte is compared.
const ProbeCase kProbes[] = {
    {"TextAsChar", 1, SQL_C_CHAR, SQL_SUCCESS_WITH_INFO, 5, "abc\xC3\xA9"},
    {"TextAsWChar", 1, SQL_C_WCHAR, SQL_SUCCESS_WITH_INFO, 8,
     std::string(reinterpret_cast<const char *>(u"abcé"), 8)},
    {"NullMemo", 2, SQL_C_CHAR, SQL_SUCCESS, SQL_NULL_DATA, ""},
    {"EmptyText", 3, SQL_C_CHAR, kEitherSuccess, 0, std::string(1, '\0')},
    {"Binary", 4, SQL_C_BINARY, SQL_SUCCESS_WITH_INFO, 2, "\x01\x02"},
};

INSTANTIATE_TEST_SUITE_P(Fetch, ZeroLengthProbeTest, ::testing::ValuesIn(kProbes),
                         odbctest::CaseName());

// A buffer with room for the terminator and nothing more: the terminator is written, so the
// buffer holds an empty string, 01004 tells that the value is cut, and nothing is handed out,
// so the next read gets the value whole. Bytes past the buffer stay untouched.
struct TerminatorOnlyCase {
    const char *name;
    SQLSMALLINT cType;
    // In bytes. It may be odd for wide text, which leaves a byte that no whole unit can use.
    SQLLEN bufferLength;
    SQLLEN terminator; // bytes of the terminator
    // The whole value's length in bytes, although none of it fits.
    SQLLEN indicator;
    std::string value; // what the full read afterwards gives
};

class TerminatorOnlyTest : public OdbcTest,
                           public ::testing::WithParamInterface<TerminatorOnlyCase> { };

TEST_P(TerminatorOnlyTest, WritesTheTerminatorAndKeepsTheValue)
{
    const TerminatorOnlyCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        connectTo("CREATE TABLE p(t TEXT(20)); INSERT INTO p VALUES('abc\xC3\xA9');"));
    SQLHSTMT stmt = run("SELECT t FROM p");
    ASSERT_ODBC_OK(SQLFetch(stmt), SQL_HANDLE_STMT, stmt);

    char buffer[8];
    // The array is larger than the length passed on, and the filler is not zero, so both the
    // written terminator and any write too far can be seen.
    std::memset(buffer, 0x55, sizeof buffer);
    SQLLEN indicator = -12345;
    EXPECT_EQ(SQLGetData(stmt, 1, c.cType, buffer, c.bufferLength, &indicator),
              SQL_SUCCESS_WITH_INFO)
        << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(odbctest::diagnostics(SQL_HANDLE_STMT, stmt).at(0).state, "01004");
    EXPECT_EQ(indicator, c.indicator);
    for (SQLLEN i = 0; i < c.terminator; ++i)
        EXPECT_EQ(buffer[i], '\0') << "terminator byte " << i;
    // Starts at the buffer's end and not at the terminator's. With three bytes for wide text,
    // bytes 0 and 1 must be zero, byte 2 is left unchecked, and bytes 3 to 7 must keep the filler.
    for (size_t i = static_cast<size_t>(c.bufferLength); i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], 0x55) << "written past the buffer at " << i;

    char whole[64] = {};
    // Gets the value from its first character, which shows that the short read did not move the
    // position.
    EXPECT_EQ(SQLGetData(stmt, 1, c.cType, whole, sizeof whole, &indicator), SQL_SUCCESS)
        << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(std::string(whole, c.value.size()), c.value);
}

// The three-byte case has room for one unit and a half, so only the two-byte terminator fits, just
// as with two bytes.
const TerminatorOnlyCase kTerminatorOnly[] = {
    {"CharOneByte", SQL_C_CHAR, 1, 1, 5, "abc\xC3\xA9"},
    {"WCharTwoBytes", SQL_C_WCHAR, 2, 2, 8,
     std::string(reinterpret_cast<const char *>(u"abcé"), 8)},
    {"WCharThreeBytes", SQL_C_WCHAR, 3, 2, 8,
     std::string(reinterpret_cast<const char *>(u"abcé"), 8)},
};

INSTANTIATE_TEST_SUITE_P(Fetch, TerminatorOnlyTest, ::testing::ValuesIn(kTerminatorOnly),
                         odbctest::CaseName());

// A value that a row array cannot hold as stored is reported where it lies: the row's status
// says so, and the warning names the row in the rowset and the column.
// Binary bound as text in a row array: upper-case hex in the row's own element, cut to the
// room with its terminator, the whole length in the indicator.
TEST_F(OdbcTest, BinaryAsTextInARowArray)
{
    ASSERT_NO_FATAL_FAILURE(connectTo("CREATE TABLE t(id LONG, b OLEOBJECT);"
                                      "INSERT INTO t VALUES (1, X'DEADBEEF'), (2, X'0102030405'),"
                                      " (3, NULL), (4, X'');"));
    constexpr int kCount = 4;
    constexpr SQLLEN kRoom = 9; // eight characters and the terminator
    SQLHSTMT stmt = newStatement();
    std::array<std::array<char, kRoom>, kCount> texts {};
    std::array<SQLLEN, kCount> indicators {};
    SQLULEN fetched = 0;
    ASSERT_NO_FATAL_FAILURE(setRowArrays(stmt, kCount, &fetched));
    // kRoom is both the limit for each text and the distance to the next row's element.
    ASSERT_ODBC_OK(SQLBindCol(stmt, 1, SQL_C_CHAR, texts.data(), kRoom, indicators.data()),
                   SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLExecDirect(stmt, odbctest::sqlText("SELECT b FROM t ORDER BY id"), SQL_NTS),
                   SQL_HANDLE_STMT, stmt);
    // Row 2 alone causes the warning: its five bytes need ten digits and only eight fit. The other
    // rows are exact, NULL or empty.
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS_WITH_INFO);
    ASSERT_EQ(fetched, SQLULEN {kCount});
    EXPECT_STREQ(texts[0].data(), "DEADBEEF");
    EXPECT_EQ(indicators[0], 8);
    EXPECT_STREQ(texts[1].data(), "01020304");
    // The length before cutting, in characters of hex text and not in bytes of the stored value.
    EXPECT_EQ(indicators[1], 10);
    EXPECT_EQ(indicators[2], SQL_NULL_DATA);
    // X'' is an empty value and not NULL, so it gives an empty string and the length 0.
    EXPECT_STREQ(texts[3].data(), "");
    EXPECT_EQ(indicators[3], 0);
}

TEST_F(OdbcTest, RowArrayWarningsNameTheirRowAndColumn)
{
    // Three rows hold something their column's type cannot give as stored: 7 as a yes/no value,
    // the byte FF, which never occurs in UTF-8, and 5.5 in an integer column. Rows 1 and 4 are
    // ordinary and must stay without a warning.
    ASSERT_NO_FATAL_FAILURE(connectTo(
        "CREATE TABLE t(id LONG, flag YESNO, name TEXT(10), n LONG);"
        "INSERT INTO t VALUES (1, 1, 'a', 1), (2, 7, 'b', 2), (3, 0, CAST(X'41FF42' AS TEXT), 3),"
        " (4, 1, 'd', 4), (5, 0, 'e', 5.5);"));
    constexpr int kCount = 5;
    SQLHSTMT stmt = newStatement();
    std::array<SQLBIGINT, kCount> ids {}, flags {}, numbers {};
    std::array<std::array<SQLWCHAR, 11>, kCount> names {};
    std::array<SQLLEN, kCount> idInd {}, flagInd {}, nameInd {}, numberInd {};
    std::array<SQLUSMALLINT, kCount> statuses {};
    SQLULEN fetched = 0;
    ASSERT_NO_FATAL_FAILURE(setRowArrays(stmt, kCount, &fetched, statuses.data()));
    ASSERT_ODBC_OK(SQLBindCol(stmt, 1, SQL_C_SBIGINT, ids.data(), 0, idInd.data()), SQL_HANDLE_STMT,
                   stmt);
    ASSERT_ODBC_OK(SQLBindCol(stmt, 2, SQL_C_SBIGINT, flags.data(), 0, flagInd.data()),
                   SQL_HANDLE_STMT, stmt);
    // The buffer length is in bytes, so it is the size of the inner array and not its 11
    // characters.
    ASSERT_ODBC_OK(SQLBindCol(stmt, 3, SQL_C_WCHAR, names.data(), sizeof names[0], nameInd.data()),
                   SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLBindCol(stmt, 4, SQL_C_SBIGINT, numbers.data(), 0, numberInd.data()),
                   SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLExecDirect(stmt, odbctest::sqlText("SELECT * FROM t ORDER BY id"), SQL_NTS),
                   SQL_HANDLE_STMT, stmt);

    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS_WITH_INFO);
    ASSERT_EQ(fetched, SQLULEN {kCount});
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(statuses,
              (std::array<SQLUSMALLINT, kCount> {SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO,
                                                 SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_SUCCESS,
                                                 SQL_ROW_SUCCESS_WITH_INFO}));
    // The defaulted comparison lets whole vectors be compared, so a missing, additional or
    // misplaced warning fails as well.
    struct Where {
        std::string state;
        SQLLEN row;
        SQLINTEGER column;
        bool operator==(const Where &) const = default;
    };
    std::vector<Where> warnings;
    // Records count from 1, and the first number without one ends the loop.
    for (SQLSMALLINT r = 1;; ++r) {
        SQLCHAR state[6] = {};
        SQLCHAR message[256] = {};
        SQLLEN row = 0;
        SQLINTEGER column = 0;
        if (SQLGetDiagRec(SQL_HANDLE_STMT, stmt, r, state, nullptr, message, sizeof message,
                          nullptr)
            == SQL_NO_DATA)
            break;
        // SQLGetDiagRec does not give the row and column, so they are read as fields of the same
        // record. The row number is an SQLLEN and the column number an SQLINTEGER, and each
        // variable must have that width.
        ASSERT_ODBC_OK(
            SQLGetDiagField(SQL_HANDLE_STMT, stmt, r, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr),
            SQL_HANDLE_STMT, stmt);
        ASSERT_ODBC_OK(
            SQLGetDiagField(SQL_HANDLE_STMT, stmt, r, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr),
            SQL_HANDLE_STMT, stmt);
        warnings.push_back({reinterpret_cast<char *>(state), row, column});
        // Records of one fetch share their texts; each still names its own column.
        if (warnings.back().state == "01000") {
            // The space after the number keeps column 2 from matching a text about column 20.
            EXPECT_NE(std::string(reinterpret_cast<char *>(message))
                          .find("column " + std::to_string(column) + " "),
                      std::string::npos)
                << message;
        }
    }
    // Rows and columns count from 1, and the records come in row order. The fraction lost from 5.5
    // has its own state, 01S07.
    EXPECT_EQ(warnings, (std::vector<Where> {{"01000", 2, 2}, {"01000", 3, 3}, {"01S07", 5, 4}}))
        << describe(SQL_HANDLE_STMT, stmt);
    // The values are still delivered, adapted to their column's type: 7 becomes 1 and 5.5 becomes
    // 5.
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(numbers[4], 5);
}

} // namespace
