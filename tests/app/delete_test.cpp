// Deleting the current record with Ctrl+Delete: the confirmation, the statement that reaches
// the database (checked afterwards through SQLite itself), the record that becomes current,
// and the error box when the deletion fails.
#include "app_fixture.h"

#include "ModalProbe.h"

#include <QScrollBar>

namespace {

using apptest::PrintTo;
using apptest::Rows;
using apptest::WindowTest;
using Dismiss = ModalProbe::Dismiss;

// Checks that `box` is the confirmation that comes before a deletion.
void ExpectConfirmation(const BoxSnapshot &box)
{
    EXPECT_EQ(box.caption, "Confirm");
    EXPECT_EQ(box.text, "Delete record?");
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.buttons, QStringList({"OK", "Cancel"}));
    // Enter presses a message box's default button, so with OK as the default, the answer
    // DeleteRecord gives unless told otherwise goes through with the deletion.
    EXPECT_EQ(box.defaultButton, "OK");
}

// Holds the step that the suites below share. The parameterised suites derive from it, and plain
// tests use it directly for cases that need no table of values.
class DeleteTest : public WindowTest {
protected:
    // Makes `recNo` current, presses Ctrl+Delete and answers every box as `how` says; returns
    // the boxes that showed.
    std::vector<BoxSnapshot> DeleteRecord(int recNo, Dismiss how = Dismiss::Enter)
    {
        // The move comes before the probe is set up, so the boxes returned stem from the key press
        // and not from reaching the record.
        Grid().MoveTo(recNo);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_EQ(RecNo(), recNo);
        // The probe has to exist before the key is sent: the boxes are modal, and without
        // something to answer them the key press would wait for a user.
        ModalProbe probe(how);
        Key(Qt::Key_Delete, Qt::ControlModifier);
        return probe.Seen();
    }
};

// --- Deletions that succeed -----------------------------------------------------------------

struct DeleteCase {
    std::string name;
    // Creates and fills the table `test`, which both the grid and `checkSql` read.
    std::string script;
    // Counted from 1 in the grid's order, not a key value.
    int target; // the record deleted
    std::string checkSql; // what is left, read through SQLite
    // One string per row, its columns joined by "|" and a null written as NULL, so (1, 'x', NULL)
    // reads "1|x|NULL".
    QStringList remaining;
    // Equals `target` when a record follows the deleted one, since that record moves up into its
    // number: deleting 3 of 5 leaves 3 current, now holding id 4. Deleting the last record steps
    // back, so 3 of 3 gives 2. With nothing left it is 0.
    int recNo; // the current record afterwards
    QString current; // its first field
    // Counts the records fetched, including those the deletion itself causes to be fetched.
    int recordCount; // records in the grid afterwards
};

class DeletedRecordTest : public DeleteTest, public testing::WithParamInterface<DeleteCase> { };

// Compares three views of one deletion: the rows SQLite reads back, the record the grid makes
// current, and the scroll bar's range. They are checked separately because the grid could drop a
// record that is still in the database, or the other way round.
TEST_P(DeletedRecordTest, LeavesTheDatabaseAndTheGrid)
{
    const DeleteCase &c = GetParam();
    // A fatal failure inside a helper ends only that helper; the wrapper ends the test as well, so
    // that no key is sent to a window that has nothing open.
    ASSERT_NO_FATAL_FAILURE(OpenOn(c.script));
    const std::vector<BoxSnapshot> boxes = DeleteRecord(c.target);
    // Fatal, because boxes[0] and boxes.back() below need at least one element. The exact count is
    // checked without stopping, so an unexpected error box has its text printed and the database
    // is still compared.
    ASSERT_GE(boxes.size(), 1u);
    ExpectConfirmation(boxes[0]);
    EXPECT_EQ(boxes.size(), 1u) << "no error, yet: " << boxes.back().text.toStdString();
    EXPECT_EQ(Rows(m_db, c.checkSql), c.remaining);
    EXPECT_EQ(RecNo(), c.recNo);
    EXPECT_EQ(RecordCount(), c.recordCount);
    // With recNo 0 there is no current record whose text could be read.
    if (c.recNo > 0) {
        EXPECT_EQ(CurrentText(), c.current);
    }
    // The query must stay open after a deletion, even when the last remaining record went.
    EXPECT_TRUE(Query().Active());
    // A single record leaves nothing to scroll to, so the bar appears from two records on. Its
    // maximum is the number of the last fetched record: 4 after one of five is deleted.
    EXPECT_EQ(Grid().verticalScrollBar()->isVisible(), c.recordCount >= 2);
    if (c.recordCount >= 2) {
        EXPECT_EQ(Grid().verticalScrollBar()->maximum(), c.recordCount);
    }
}

// Several cases are built so that a looser WHERE would hit more rows. In CompositeKey, a = 1 alone
// also matches (1, 1). In KeylessWithNulls all three rows have n = 1, so skipping the null columns
// would match them all, and in SQL a test such as s = NULL is never true.
// KeylessWithANullFirstColumn does the same with the null in front. In TheLastFetchedRecord the
// grid holds 50 of 60 rows; record 51 has to be fetched to take the free place, which brings in
// the remaining ten: 50 - 1 + 10 = 59.
INSTANTIATE_TEST_SUITE_P(
    Delete, DeletedRecordTest,
    testing::Values(
        DeleteCase {"PrimaryKey",
                    apptest::NumberedRows(5),
                    3,
                    "SELECT id FROM test ORDER BY id",
                    {"1", "2", "4", "5"},
                    3,
                    "4",
                    4},
        DeleteCase {"CompositeKey",
                    "CREATE TABLE test (a LONG, b LONG, v TEXT(10), PRIMARY KEY (a, b));\n"
                    "INSERT INTO test VALUES (1, 1, 'same'), (1, 2, 'same'), (2, 1, 'same');\n",
                    2,
                    "SELECT a, b FROM test ORDER BY a, b",
                    {"1|1", "2|1"},
                    2,
                    "2",
                    2},
        DeleteCase {"Keyless",
                    "CREATE TABLE test (n LONG, s TEXT(10));\n"
                    "INSERT INTO test VALUES (1, 'a'), (2, 'b'), (3, 'c');\n",
                    2,
                    "SELECT n, s FROM test ORDER BY n",
                    {"1|a", "3|c"},
                    2,
                    "3",
                    2},
        DeleteCase {"KeylessWithNulls",
                    "CREATE TABLE test (n LONG, s TEXT(10), d DOUBLE);\n"
                    "INSERT INTO test VALUES (1, NULL, NULL), (1, 'x', NULL), (1, 'x', 2.5);\n",
                    1,
                    "SELECT n, s, d FROM test ORDER BY s, d",
                    {"1|x|NULL", "1|x|2.5"},
                    1,
                    "1",
                    2},
        // A value longer than the room bound for it is kept cut; it is left out of the
        // comparison, and the other values pick the record out.
        DeleteCase {"KeylessWithACutValue",
                    "CREATE TABLE test (n LONG, s TEXT(10));\n"
                    "INSERT INTO test VALUES (1, printf('%.300c', 'x')), (2, 'b');\n",
                    1,
                    "SELECT n FROM test",
                    {"2"},
                    1,
                    "2",
                    1},
        DeleteCase {"KeylessWithANullFirstColumn",
                    "CREATE TABLE test (n LONG, s TEXT(10));\n"
                    "INSERT INTO test VALUES (1, 'x'), (NULL, 'x'), (2, 'x');\n",
                    2,
                    "SELECT n, s FROM test ORDER BY n",
                    {"1|x", "2|x"},
                    2,
                    "2",
                    2},
        DeleteCase {"KeyedWithNullsElsewhere",
                    "CREATE TABLE test (id LONG PRIMARY KEY, s TEXT(10));\n"
                    "INSERT INTO test VALUES (1, NULL), (2, NULL), (3, NULL);\n",
                    2,
                    "SELECT id FROM test ORDER BY id",
                    {"1", "3"},
                    2,
                    "3",
                    2},
        DeleteCase {"OddAndReservedNames",
                    "CREATE TABLE test ([Order] LONG, [Unit price] CURRENCY, [select] TEXT(5), "
                    "[2nd] LONG, [from] DOUBLE, [$x] LONG, [a$] LONG, [to] LONG, [limit] LONG);\n"
                    "INSERT INTO test VALUES (1, 9.5, 'q', 7, 0.5, 1, 1, 1, 1), "
                    "(2, 19.25, 's', 8, 1.5, 1, 1, 1, 1);\n",
                    1,
                    "SELECT [Order], [Unit price] FROM test",
                    {"2|19.25"},
                    1,
                    "2",
                    1},
        DeleteCase {"NameWithAClosingBracket",
                    "CREATE TABLE test (n LONG, \"a]b\" TEXT(10));\n"
                    "INSERT INTO test VALUES (1, 'p'), (2, 'r');\n",
                    1,
                    "SELECT n, \"a]b\" FROM test",
                    {"2|r"},
                    1,
                    "2",
                    1},
        DeleteCase {"ReservedNameAsKey",
                    "CREATE TABLE test ([Order] LONG PRIMARY KEY, [Unit price] CURRENCY);\n"
                    "INSERT INTO test VALUES (1, 9.5), (2, 19.25), (3, 1);\n",
                    3,
                    "SELECT [Order] FROM test ORDER BY 1",
                    {"1", "2"},
                    2,
                    "2",
                    2},
        DeleteCase {"TheLastRecord",
                    apptest::NumberedRows(3),
                    3,
                    "SELECT id FROM test ORDER BY id",
                    {"1", "2"},
                    2,
                    "2",
                    2},
        DeleteCase {"TheOnlyRecord",
                    apptest::NumberedRows(1),
                    1,
                    "SELECT count(*) FROM test",
                    {"0"},
                    0,
                    "",
                    0},
        // A key whose bytes are not UTF-8 shows as U+FFFD, which another key holds for real;
        // the delete compares the stored bytes and removes only the chosen record.
        DeleteCase {"KeyOfMalformedText",
                    "CREATE TABLE test (k TEXT(10) PRIMARY KEY, v LONG);\n"
                    "INSERT INTO test VALUES (CAST(X'41FF42' AS TEXT), 1);\n"
                    "INSERT INTO test VALUES ('A' || char(65533) || 'B', 2);\n",
                    1,
                    "SELECT v FROM test ORDER BY v",
                    {"2"},
                    1,
                    QStringLiteral("A") + QChar(0xFFFD) + QLatin1Char('B'),
                    1},
        DeleteCase {"TheLastFetchedRecord",
                    apptest::NumberedRows(60),
                    50,
                    "SELECT count(*), min(id), max(id) FROM test WHERE id <> 50",
                    {"59|1|60"},
                    50,
                    "51",
                    59}),
    apptest::CaseName());

// A keyless table compares every column but long ones, so each kind of value has to make the
// round trip from the record read back into the statement's parameter.
struct TypeCase {
    std::string name;
    std::string type;
    // Pasted into the INSERT as it stands, so text needs its own quotes and a blob its X prefix.
    std::string value; // an SQL literal
};

class KeylessTypeTest : public DeleteTest, public testing::WithParamInterface<TypeCase> { };

// Both rows hold the same `v` and differ in `n`. If `v` changed on its way through the grid, the
// comparison would match no row, an error box would follow the confirmation and both rows would
// stay. For Memo and OleObject, `v` is a long column and takes no part, so `n` alone finds the
// row.
TEST_P(KeylessTypeTest, ValueReadFindsItsRowAgain)
{
    const TypeCase &c = GetParam();
    // The second column keeps the two rows from being duplicates, which a keyless delete refuses
    // because it would match both.
    ASSERT_NO_FATAL_FAILURE(OpenOn("CREATE TABLE test (v " + c.type + ", n LONG);\n"
                                   + "INSERT INTO test VALUES (" + c.value + ", 1), (" + c.value
                                   + ", 2);\n"));
    const std::vector<BoxSnapshot> boxes = DeleteRecord(1);
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes.size(), 1u) << (boxes.size() > 1 ? boxes[1].text.toStdString() : "");
    EXPECT_EQ(Rows(m_db, "SELECT n FROM test"), QStringList {"2"});
    EXPECT_EQ(RecordCount(), 1);
}

// The values sit where a conversion is likely to lose something: 200 does not fit a signed byte,
// -2147483648 is the lowest 32-bit integer, 0.1 has no exact binary form, and 12.3456 uses four
// decimals. 'a b  ' must keep its trailing blanks, while 'ab' in CHAR(5) must not gain any, as
// SQLite stores it unpadded and compares blanks by default.
INSTANTIATE_TEST_SUITE_P(
    Delete, KeylessTypeTest,
    testing::Values(TypeCase {"Text", "TEXT(10)", "'abc'"},
                    TypeCase {"TextWithBlanks", "TEXT(10)", "'a b  '"},
                    TypeCase {"FixedText", "CHAR(5)", "'ab'"}, TypeCase {"Byte", "BYTE", "200"},
                    TypeCase {"Short", "SHORT", "-5"}, TypeCase {"Long", "LONG", "-2147483648"},
                    TypeCase {"Single", "SINGLE", "0.5"}, TypeCase {"Double", "DOUBLE", "0.1"},
                    TypeCase {"Currency", "CURRENCY", "12.3456"},
                    TypeCase {"Numeric", "NUMERIC(10,2)", "123.45"},
                    TypeCase {"DateTime", "DATETIME", "'2024-01-02 03:04:05'"},
                    TypeCase {"Midnight", "DATETIME", "'2024-01-02 00:00:00'"},
                    TypeCase {"YesNo", "YESNO", "1"},
                    TypeCase {"Guid", "GUID", "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'"},
                    TypeCase {"Memo", "MEMO", "'long text'"},
                    TypeCase {"OleObject", "OLEOBJECT", "X'0102'"}),
    apptest::CaseName());

// --- Deletions that fail --------------------------------------------------------------------

struct FailureCase {
    std::string name;
    std::string script;
    // Must not be the last record, because the test ends by moving down to target + 1.
    int target;
    std::string otherUser; // run through SQLite before the deletion, "" for nothing
    // Only a prefix is compared, so a case may stop before the part of the message that lists
    // possible reasons.
    QString errorStart; // how the error box's text begins
    std::string checkSql;
    // Includes what `otherUser` did, as in "2|B" for a row updated behind the grid's back.
    QStringList remaining;
};

class FailedDeleteTest : public DeleteTest, public testing::WithParamInterface<FailureCase> { };

// The order matters: the grid reads the record first, the other user changes the database next,
// and the deletion then works from values that are out of date. Afterwards both the database and
// the grid must be as they were just before the key press.
TEST_P(FailedDeleteTest, ShowsTheErrorAndKeepsTheRecord)
{
    const FailureCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn(c.script));
    // Taken before anything changes, as the figure the grid must still show after the failure.
    const int records = RecordCount();
    Grid().MoveTo(c.target);
    const QString current = CurrentText(1);
    // Runs after the table is open, so the grid already holds the old row. Run earlier, the change
    // would simply be read and the deletion would have nothing to conflict with.
    if (!c.otherUser.empty())
        apptest::Execute(m_db, c.otherUser);

    const std::vector<BoxSnapshot> boxes = DeleteRecord(c.target);
    // Enter answers both boxes. The count is fatal because boxes[1] is read below.
    ASSERT_EQ(boxes.size(), 2u) << "the confirmation, then the error";
    ExpectConfirmation(boxes[0]);
    const BoxSnapshot &error = boxes[1];
    EXPECT_EQ(error.caption, "tableview");
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.buttons, QStringList {"OK"});
    EXPECT_TRUE(error.text.startsWith(c.errorStart)) << error.text.toStdString();

    EXPECT_EQ(Rows(m_db, c.checkSql), c.remaining);
    EXPECT_TRUE(Query().Active());
    EXPECT_EQ(RecordCount(), records) << "the record stays in the grid";
    EXPECT_EQ(RecNo(), c.target) << "and stays current";
    // The grid keeps the values it had read: in the case changed by another user it still shows
    // "b" although the database now holds "B".
    EXPECT_EQ(CurrentText(1), current);
    // Moving on shows that the failed statement left the query and its position usable.
    Key(Qt::Key_Down);
    EXPECT_EQ(RecNo(), c.target + 1) << "browsing goes on";
}

// The figure 0 means that the WHERE condition found no row, either because the row is gone or
// because one of the compared values has changed.
const QString k400 = "[DataAccess]-400. Delete command deleted [0] instead of [1] record.";

// In the keyless table changed by another user, the condition asks for n = 2 and s = 'b', but s is
// now 'B', so nothing matches. In KeylessDuplicates, n = 1 and s = 'a' fits two of the three rows.
// OnlyLongColumns has no column left to compare, and a DELETE without a condition would empty the
// table, so the statement is refused before it is sent.
INSTANTIATE_TEST_SUITE_P(
    Delete, FailedDeleteTest,
    testing::Values(FailureCase {"RemovedByAnotherUser",
                                 apptest::NumberedRows(5),
                                 3,
                                 "DELETE FROM test WHERE id = 3",
                                 k400,
                                 "SELECT id FROM test ORDER BY id",
                                 {"1", "2", "4", "5"}},
                    FailureCase {"ChangedByAnotherUserInAKeylessTable",
                                 "CREATE TABLE test (n LONG, s TEXT(10));\n"
                                 "INSERT INTO test VALUES (1, 'a'), (2, 'b'), (3, 'c');\n",
                                 2,
                                 "UPDATE test SET s = 'B' WHERE n = 2",
                                 k400,
                                 "SELECT n, s FROM test ORDER BY n",
                                 {"1|a", "2|B", "3|c"}},
                    // Both equal records matched, so the delete was rolled back: the message
                    // says how many matched, and that none was deleted.
                    FailureCase {"KeylessDuplicates",
                                 "CREATE TABLE test (n LONG, s TEXT(10));\n"
                                 "INSERT INTO test VALUES (1, 'a'), (1, 'a'), (2, 'b');\n",
                                 1,
                                 "",
                                 "[DataAccess]-400. Delete command matched [2] instead of [1] "
                                 "record. Possible reasons: update table does not have PK or row "
                                 "identifier, record has been changed/deleted by another user. "
                                 "Nothing was deleted.",
                                 "SELECT n, s FROM test ORDER BY n",
                                 {"1|a", "1|a", "2|b"}},
                    // A key the driver can hand out only changed (3.5 as 3, next to a real 3)
                    // cannot find its record: the delete is refused rather than find another.
                    FailureCase {"KeyReadInexactly",
                                 "CREATE TABLE test (k LONG PRIMARY KEY, v LONG);\n"
                                 "INSERT INTO test VALUES (3.5, 1);\n"
                                 "INSERT INTO test VALUES (3, 2);\n",
                                 1,
                                 "",
                                 "[DataAccess]-329. Cannot generate update query. Key field k "
                                 "holds a value that the driver could not read exactly as "
                                 "stored, so it cannot identify the record. Nothing was deleted.",
                                 "SELECT v FROM test ORDER BY v",
                                 {"1", "2"}},
                    FailureCase {
                        "OnlyLongColumns",
                        "CREATE TABLE test (m MEMO, o OLEOBJECT);\n"
                        "INSERT INTO test VALUES ('a', X'01'), ('b', X'02'), ('c', NULL);\n",
                        1,
                        "",
                        "[DataAccess]-329. Cannot generate update query. WHERE condition is empty",
                        "SELECT m FROM test ORDER BY m",
                        {"a", "b", "c"}}),
    apptest::CaseName());

// Complements the prefix check above by comparing the message to its end, possible reasons
// included.
TEST_F(DeleteTest, RemovedByAnotherUserShowsTheWholeMessage)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(5)));
    // The grid has fetched record 2 by now, so it can still be made current and confirmed although
    // its row no longer exists.
    apptest::Execute(m_db, "DELETE FROM test WHERE id = 2");
    const std::vector<BoxSnapshot> boxes = DeleteRecord(2);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text,
              "[DataAccess]-400. Delete command deleted [0] instead of [1] record. Possible "
              "reasons: update table does not have PK or row identifier, record has been "
              "changed/deleted by another user.");
}

// --- Deletions the user declines, and none at all -------------------------------------------

struct DeclineCase {
    std::string name;
    Dismiss how;
};

class DeclinedDeleteTest : public DeleteTest, public testing::WithParamInterface<DeclineCase> { };

// One box and no second shows that declining ends the matter without an error. The rows are read
// through SQLite too, since an unchanged grid alone would not prove that no statement was sent.
TEST_P(DeclinedDeleteTest, LeavesEverythingAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(5)));
    const std::vector<BoxSnapshot> boxes = DeleteRecord(2, GetParam().how);
    ASSERT_EQ(boxes.size(), 1u);
    ExpectConfirmation(boxes[0]);
    EXPECT_EQ(Rows(m_db, "SELECT id FROM test ORDER BY id"),
              QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(RecordCount(), 5);
    EXPECT_EQ(RecNo(), 2);
}

// The three ways out of the box other than OK. Qt treats Escape and the window's close button as a
// press of the box's escape button, which is Cancel here, so all three must have the same effect.
INSTANTIATE_TEST_SUITE_P(Delete, DeclinedDeleteTest,
                         testing::Values(DeclineCase {"Cancel", Dismiss::ClickCancel},
                                         DeclineCase {"Escape", Dismiss::Escape},
                                         DeclineCase {"CloseBox", Dismiss::CloseBox}),
                         apptest::CaseName());

// Does not use DeleteRecord, as there is no record to move to.
TEST_F(DeleteTest, EmptyTableShowsNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(0)));
    // Set up although no box is expected: one that did appear would be recorded and answered, and
    // the test would fail instead of hanging.
    ModalProbe probe(Dismiss::Enter);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(probe.Seen().empty());
    // Record numbers start at 1, so 0 stands for no current record.
    EXPECT_EQ(RecNo(), 0);
    EXPECT_TRUE(Query().Active());
}

} // namespace
