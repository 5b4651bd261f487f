// Opening the query on real databases: the fields it describes, the blocks it fetches, the
// current record, and the key columns it asks the driver for.

#include "data_fixture.h"

#include "data/DisplayText.h"

#include <QLocale>

namespace {

using data::FieldKind;
using datatest::CaseName;
using datatest::DatabaseTest;
using datatest::PrintTo;

using datatest::cell;

// ---- Fields ---------------------------------------------------------------------------------

TEST_F(DatabaseTest, FieldsFollowTheResultsColumnsWithNamesKindsAndSizes)
{
    // The select names the columns in another order than the table declares them, and one under an
    // alias, so the expected list fits only if the fields come from the result and not from the
    // table. The fatal-failure wrapper is needed because a failed ASSERT inside openOn returns
    // from openOn alone; without it the test would go on with a query that never opened.
    ASSERT_NO_FATAL_FAILURE(
        openOn("CREATE TABLE test (id COUNTER PRIMARY KEY, name TEXT(50) NOT NULL, price CURRENCY,"
               " born DATETIME, note MEMO, code CHAR(10), amount NUMERIC(10,2));"
               "INSERT INTO test VALUES (1, 'a', 1.5, '2024-01-02 03:04:05', 'n', 'c', 2.25);",
               {"select amount, code, note, born, price, name as title, id ", "from test"}));

    struct Expected {
        const char *name;
        FieldKind kind;
        // Zero means the size is left unchecked, as for the memo and the date column.
        SQLULEN size;
        SQLSMALLINT scale;
    };
    const Expected expected[] = {
        {"amount", FieldKind::Decimal, 10, 2}, {"code", FieldKind::FixedString, 10, 0},
        {"note", FieldKind::WideMemo, 0, 0},   {"born", FieldKind::DateTime, 0, 0},
        {"price", FieldKind::Currency, 19, 4}, {"title", FieldKind::String, 50, 0},
        {"id", FieldKind::Integer, 10, 0},
    };
    // Must be fatal: the loop below indexes Fields() by the expected count and would read past the
    // end if fewer fields came back.
    ASSERT_EQ(m_query.FieldCount(), static_cast<int>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        const data::TField &field = m_query.Fields()[i];
        EXPECT_EQ(field.FieldName, expected[i].name);
        EXPECT_EQ(field.Kind, expected[i].kind);
        if (expected[i].size != 0) {
            EXPECT_EQ(field.Size, expected[i].size);
        }
        EXPECT_EQ(field.Scale, expected[i].scale);
    }
    // Positions are those of the select list: 5 is name under its alias title, 4 is price, 6 is
    // id. The alias changes the field's name but must not lose what the column declares.
    EXPECT_FALSE(m_query.Fields()[5].Nullable) << "name is NOT NULL";
    EXPECT_TRUE(m_query.Fields()[4].Nullable);
    EXPECT_TRUE(m_query.Fields()[6].AutoIncrement) << "id is a COUNTER";
    EXPECT_EQ(m_query.Fields()[5].DisplayWidth(), 50) << "a text column's declared length";
    EXPECT_EQ(m_query.TableName(), "test");
}

TEST_F(DatabaseTest, SelectStarDescribesTheTablesColumnsInOrder)
{
    // No row is inserted, so the fields have to be described without any data. The names cover a
    // blank and non-Latin letters, and their order is not alphabetical, so sorted names would
    // fail.
    ASSERT_NO_FATAL_FAILURE(
        openOn("CREATE TABLE test (z TEXT(5), [Two Words] LONG, a DOUBLE, [Имя] TEXT(10));"));
    QStringList names;
    for (const data::TField &field : m_query.Fields())
        names.append(field.FieldName);
    // The brackets only quote the name in the script and are not part of the field's name.
    EXPECT_EQ(names, QStringList({"z", "Two Words", "a", "Имя"}));
}

// ---- Fetching in blocks -----------------------------------------------------------------------

struct BlockCase {
    std::string name;
    int rows;
};

class FetchBlocks : public DatabaseTest, public ::testing::WithParamInterface<BlockCase> { };

TEST_P(FetchBlocks, OpenFetchesOneBlockAndFetchAllTheRest)
{
    const int rows = GetParam().rows;
    ASSERT_NO_FATAL_FAILURE(openOn(datatest::numberedRows(rows)));

    // Opening brings in one block at most: 49 rows give 49, while 51 and 120 both give 50.
    EXPECT_EQ(m_query.RecordCount(), std::min(rows, data::TFDQuery::RowsetSize));
    // Record numbers start at 1, and 0 stands for no current record, which only the empty table
    // gives.
    EXPECT_EQ(m_query.RecNo(), rows > 0 ? 1 : 0);
    EXPECT_EQ(m_query.IsEmpty(), rows == 0);
    EXPECT_EQ(m_query.FieldCount(), 2) << "an empty result is still described";

    m_query.FetchAll();
    EXPECT_EQ(m_query.RecordCount(), rows);
    EXPECT_TRUE(m_query.SourceEOF());
    // Fetching beyond the end reports false and must leave the count alone, so that callers can
    // loop on the result.
    EXPECT_FALSE(m_query.FetchNext());
    EXPECT_EQ(m_query.RecordCount(), rows);
    // Every block lands after the one before it, in the result's order.
    for (int row = 0; row < rows; ++row) {
        // Buffer rows count from 0 and ids from 1. Row 50, the first of the second block, must
        // therefore hold id 51; a block written over the one before it would show here.
        ASSERT_EQ(cell(m_query, row, 0), QString::number(row + 1)) << "row " << row;
        ASSERT_EQ(cell(m_query, row, 1), QStringLiteral("row %1").arg(row + 1)) << "row " << row;
    }
}

// The sizes sit on both sides of the block boundary of 50. At exactly 50 the first block is full
// and nothing follows it; 120 takes three blocks of 50, 50 and 20.
INSTANTIATE_TEST_SUITE_P(Rows, FetchBlocks,
                         ::testing::Values(BlockCase {"Empty", 0}, BlockCase {"One", 1},
                                           BlockCase {"OneShortOfABlock", 49},
                                           BlockCase {"ExactlyOneBlock", 50},
                                           BlockCase {"OneMoreThanABlock", 51},
                                           BlockCase {"TwoBlocksAndAPart", 120}),
                         CaseName());

class HundredTwentyRows : public DatabaseTest {
protected:
    // Each test starts with the first 50 rows fetched and 70 still to come, in blocks of 50 and
    // 20. A fatal failure here keeps gtest from running the test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openOn(datatest::numberedRows(120))); }
};

TEST_F(HundredTwentyRows, EnsureFetchedStopsAtTheBlockThatHoldsTheCount)
{
    // Whole blocks are fetched, so asking for 60 brings the count from 50 to 100, not to 60.
    m_query.EnsureFetched(60);
    EXPECT_EQ(m_query.RecordCount(), 100);
    EXPECT_FALSE(m_query.SourceEOF());
    m_query.EnsureFetched(100);
    EXPECT_EQ(m_query.RecordCount(), 100) << "enough rows are there already";
    // Asking for more than the result holds is no error; it ends at the last row with the source
    // exhausted.
    m_query.EnsureFetched(1000);
    EXPECT_EQ(m_query.RecordCount(), 120);
    EXPECT_TRUE(m_query.SourceEOF());
}

TEST_F(HundredTwentyRows, LastFetchesEverythingAndMovesThere)
{
    m_query.Last();
    EXPECT_EQ(m_query.RecordCount(), 120);
    EXPECT_EQ(m_query.RecNo(), 120);
    // RecNo counts from 1 and cell takes a row counted from 0, hence the subtraction.
    EXPECT_EQ(cell(m_query, m_query.RecNo() - 1, 0), "120");
    m_query.Next();
    EXPECT_EQ(m_query.RecNo(), 120) << "no record after the last";
    m_query.First();
    EXPECT_EQ(m_query.RecNo(), 1);
    m_query.Prior();
    EXPECT_EQ(m_query.RecNo(), 1) << "no record before the first";
}

TEST_F(HundredTwentyRows, MovingPastTheFetchedRowsFetchesMore)
{
    // Record 50 is the last of the first block, so moving there needs no fetch; the Next after it
    // does.
    m_query.SetRecNo(50);
    EXPECT_EQ(m_query.RecordCount(), 50);
    m_query.Next();
    EXPECT_EQ(m_query.RecNo(), 51);
    EXPECT_EQ(m_query.RecordCount(), 100);
    m_query.SetRecNo(75);
    EXPECT_EQ(m_query.RecNo(), 75);
    EXPECT_EQ(m_query.RecordCount(), 100);
    // The end is unknown until everything is fetched, so a number that is too high first brings in
    // all 120 rows and only then is clamped.
    m_query.SetRecNo(500);
    EXPECT_EQ(m_query.RecNo(), 120) << "clamped to the last record";
    EXPECT_EQ(m_query.RecordCount(), 120);
    m_query.SetRecNo(0);
    EXPECT_EQ(m_query.RecNo(), 1) << "clamped to the first record";
}

TEST_F(HundredTwentyRows, SignalsTellWhatChanged)
{
    int fetched = 0;
    int moved = 0;
    // Connected after SetUp has opened the query, so the signals of opening are not counted.
    QObject::connect(&m_query, &data::TFDQuery::recordsFetched, [&] { ++fetched; });
    QObject::connect(&m_query, &data::TFDQuery::currentChanged, [&] { ++moved; });
    m_query.SetRecNo(2);
    EXPECT_EQ(fetched, 0);
    EXPECT_EQ(moved, 1);
    m_query.SetRecNo(2);
    EXPECT_EQ(moved, 1) << "staying put is no move";
    // From 50 rows, two fetches lead to 100 and then 120, yet listeners hear once. The move from
    // record 2 to 120 likewise counts as one.
    m_query.Last();
    EXPECT_EQ(fetched, 1) << "the last two blocks arrive as one announcement";
    EXPECT_EQ(moved, 2);
}

TEST_F(DatabaseTest, EmptyTableOpensWithNoCurrentRecord)
{
    ASSERT_NO_FATAL_FAILURE(openOn(datatest::numberedRows(0)));
    EXPECT_EQ(m_query.RecordCount(), 0);
    EXPECT_EQ(m_query.RecNo(), 0);
    // With no records there is nothing to clamp to, so moving must leave the record number at 0
    // and not turn it into 1.
    m_query.Last();
    m_query.Next();
    EXPECT_EQ(m_query.RecNo(), 0);
    EXPECT_EQ(m_query.RecordCount(), 0);
}

TEST_F(DatabaseTest, DisconnectingClosesTheQuery)
{
    ASSERT_NO_FATAL_FAILURE(openOn(datatest::numberedRows(3)));
    // Only the connection is told to close; the query has to follow by itself and drop its rows as
    // well as its fields.
    m_connection.SetConnected(false);
    EXPECT_FALSE(m_connection.Connected());
    EXPECT_FALSE(m_query.Active());
    EXPECT_EQ(m_query.RecordCount(), 0);
    EXPECT_EQ(m_query.RecNo(), 0);
    EXPECT_EQ(m_query.FieldCount(), 0);
}

// SQLite does not hold a text to its declared length. A value too long for the room a block
// binds shows its first characters, cut on a whole character and marked cut, in whichever
// block it comes: the rest of it is never held.
TEST_F(DatabaseTest, TextLongerThanItsBoundRoomIsKeptCutInEveryBlock)
{
    const QString wide(1000, QChar(0x0436)); // two bytes a character in UTF-8
    std::string script = "CREATE TABLE test (id LONG PRIMARY KEY, name TEXT(5));\n";
    // Id 2 lies in the first block and id 80 in the second, so a cut is met both on opening and on
    // a later fetch. SQLite builds the second value itself, 'y' and ten million 'x', which keeps
    // the script short.
    for (int id = 1; id <= 120; ++id)
        script += "INSERT INTO test VALUES (" + std::to_string(id) + ", "
            + (id == 2        ? "'" + wide.toStdString() + "'"
                   : id == 80 ? "'y' || replace(hex(zeroblob(5000000)), '0', 'x')"
                              : "'row'")
            + ");\n";
    ASSERT_NO_FATAL_FAILURE(openOn(script));

    // Cut values keep at least the Access maximum, whole characters only, and an ellipsis.
    const auto expectCut = [&](int row, const QString &whole) {
        EXPECT_TRUE(m_query.Records().IsTruncated(row, 1)) << row;
        const QString shown = cell(m_query, row, 1);
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << row;
        const QString kept = shown.chopped(1);
        EXPECT_GE(kept.size(), 255) << row;
        EXPECT_LT(kept.size(), whole.size()) << row;
        EXPECT_TRUE(whole.startsWith(kept)) << row;
    };
    // A prefix of the stored value is enough to compare with, as long as the kept part is shorter
    // than these 10001 characters; expectCut checks that too.
    const QString longText = QLatin1Char('y') + QString(10000, QLatin1Char('x'));
    // Checked before FetchAll, while only the first block is there. The short rows after each cut
    // one show that the mark and the text do not spill into the next cell.
    expectCut(1, wide);
    EXPECT_EQ(cell(m_query, 2, 1), QStringLiteral("row"));

    m_query.FetchAll();
    ASSERT_EQ(m_query.RecordCount(), 120);
    expectCut(79, longText);
    EXPECT_FALSE(m_query.Records().IsTruncated(80, 1));
    EXPECT_EQ(cell(m_query, 80, 1), QStringLiteral("row"));
    EXPECT_EQ(cell(m_query, 119, 0), QStringLiteral("120"));
}

// ---- Key columns ------------------------------------------------------------------------------

struct KeyCase {
    std::string name;
    std::string script;
    QStringList sql;
    QString table;
    // In key order; empty when the table has no primary key or the statement names no table.
    QStringList keys;
};

class KeyFields : public DatabaseTest, public ::testing::WithParamInterface<KeyCase> { };

TEST_P(KeyFields, AreTheTablesPrimaryKeyInKeyOrder)
{
    // No script inserts a row, so the key has to be found without any data.
    ASSERT_NO_FATAL_FAILURE(openOn(GetParam().script, GetParam().sql));
    EXPECT_EQ(m_query.TableName(), GetParam().table);
    EXPECT_EQ(m_query.KeyFields(), GetParam().keys);
}

// QuotedTableName also creates a table test with the key x, so looking up the wrong table would
// give x instead of n. TableNameInOtherLetterCase expects the name as the statement writes it,
// while the key is still found. NoTableName has a keyed table in the database that must not be
// picked up.
INSTANTIATE_TEST_SUITE_P(
    Tables, KeyFields,
    ::testing::Values(
        KeyCase {"SingleKey",
                 "CREATE TABLE test (name TEXT(10), id LONG PRIMARY KEY);",
                 datatest::kSelectTest,
                 "test",
                 {"id"}},
        // The key's own order, not the order of the columns in the table.
        KeyCase {"CompositeKey",
                 "CREATE TABLE test (a LONG, b TEXT(10), c LONG, d LONG, PRIMARY KEY (c, a));",
                 datatest::kSelectTest,
                 "test",
                 {"c", "a"}},
        KeyCase {"Keyless",
                 "CREATE TABLE test (a LONG, b TEXT(10));",
                 datatest::kSelectTest,
                 "test",
                 {}},
        KeyCase {"UniqueIsNoKey",
                 "CREATE TABLE test (a LONG UNIQUE, b TEXT(10));",
                 datatest::kSelectTest,
                 "test",
                 {}},
        KeyCase {"QuotedTableName",
                 "CREATE TABLE [Order Lines] (n LONG PRIMARY KEY);"
                 "CREATE TABLE test (x LONG PRIMARY KEY);",
                 {"select * ", "from [Order Lines]"},
                 "Order Lines",
                 {"n"}},
        KeyCase {"TableNameInOtherLetterCase",
                 "CREATE TABLE test (id LONG PRIMARY KEY);",
                 {"SELECT * ", "FROM TEST"},
                 "TEST",
                 {"id"}},
        KeyCase {"NoTableName",
                 "CREATE TABLE test (id LONG PRIMARY KEY);",
                 {"select 1 as one"},
                 "",
                 {}}),
    CaseName());

} // namespace
