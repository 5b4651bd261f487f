// Index seeks: the rows that an index range and a scan of it give are those that a full scan
// filtered by the same conditions gives; conditions the index cannot place are refused; a
// lookup reads only the index's path and the row's page; damaged leaves give an error.

#include "jet_files.h"

#include "jet/index_key.h"
#include "jet/index_range.h"
#include "jet/index_scan.h"
#include "jet/index_tree.h"
#include "jet/row_fetcher.h"
#include "jet/sort_order.h"
#include "jet/table_reader.h"

#include <TestFiles.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <strings.h>

using namespace liteaccess::jet;
using jettest::fixture;

namespace {

// A condition as a case writes it, on a column named.
struct Condition {
    // A name as the table spells it; `resolve` turns it into the column's position, which is what
    // `KeyCondition` holds.
    std::string column;
    KeyOp op;
    // Left as `{}` for `IsNull`, where `holds` answers before it looks at the value. With `Equal`,
    // a `{}` value is a comparison with null, for which the range has to be empty.
    KeyValue value;
};

// The three helpers below fix the kind of the value, not the type of the column it is compared
// with. Cases mix them on purpose: `real(2.5)` against a whole-number column, or
// `text("-834573.75")` against a Currency one.
KeyValue integer(int64_t value)
{
    return KeyValue::ofInteger(value);
}
KeyValue real(double value)
{
    return KeyValue::ofReal(value);
}
KeyValue text(std::string value)
{
    return KeyValue::ofText(std::move(value));
}

// The result points into `table.indexes`, so `table` has to outlive it. A name that is not there
// throws, so a misspelt case fails the test instead of passing unnoticed.
const IndexDef &indexNamed(const TableDef &table, const std::string &name)
{
    for (const IndexDef &index : table.indexes) {
        if (index.name == name)
            return index;
    }
    throw std::runtime_error("no index " + name);
}

// Keeps the order and number of the conditions: two on one column, such as the two ends of a
// range, stay two entries for `indexRange` to combine. A column name that the table lacks makes
// `value()` throw.
std::vector<KeyCondition> resolve(const TableDef &table, const std::vector<Condition> &conditions)
{
    std::vector<KeyCondition> out;
    for (const Condition &c : conditions)
        out.push_back({table.findColumn(c.column).value(), c.op, c.value});
    return out;
}

// Decodes well-formed UTF-8, which the caller must supply: the length comes from the lead byte
// alone, and continuation bytes are not checked. `compare` needs UTF-16 because `appendTextKey`
// takes its text in that form.
std::u16string utf16(const std::string &utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = uint8_t(utf8[i]);
        // Lead bytes below 0x80 stand alone, 0xc0 to 0xdf start two bytes, 0xe0 to 0xef three, and
        // higher ones four.
        const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        // The shift leaves the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three,
        // 0x07 for four. Each further byte adds six bits. The bytes d0 9c give 0x10, then 0x10 <<
        // 6 | 0x1c = 0x41c, the Cyrillic capital that begins "Мир".
        char32_t code = length == 1 ? lead : lead & (0x7f >> length);
        for (size_t k = 1; k < length; ++k)
            code = code << 6 | (uint8_t(utf8[i + k]) & 0x3f);
        // Characters past U+FFFF need a surrogate pair. For U+1F600 the rest after subtracting
        // 0x10000 is 0xf600; its upper ten bits are 0x3d and its lower ten 0x200, which gives d83d
        // de00.
        if (code >= 0x10000) {
            out.push_back(char16_t(0xd800 + ((code - 0x10000) >> 10)));
            out.push_back(char16_t(0xdc00 + ((code - 0x10000) & 0x3ff)));
        } else {
            out.push_back(char16_t(code));
        }
        i += length;
    }
    return out;
}

// How a cell compares with a condition's value, as SQL would compare the values the driver
// shows: numbers as numbers, dates and GUIDs as their text, text in the index's order.
int compare(const ColumnDef &column, const Value &cell, const KeyValue &value)
{
    // Generic, because it is used on numbers and on strings alike. `std::string` compares its
    // characters as unsigned bytes, which is the order that index keys need.
    const auto sign = [](auto a, auto b) { return a < b ? -1 : a > b ? 1 : 0; };
    // The condition's value as a number, whatever its kind. Text goes through `std::stod`, which
    // throws when the text does not start with a number, so a text value for a numeric column must
    // be numeric.
    const auto number = [&] {
        return value.kind == KeyValue::Kind::Integer ? double(value.integer)
            : value.kind == KeyValue::Kind::Real     ? value.real
                                                     : std::stod(value.text);
    };
    switch (cell.type) {
    // The result is 0 or 1 and never -1, so it can serve equality but not order. A value of 5
    // fails the first test and one of 0.5 the second, so neither matches a cell; -1 and 1 both
    // match any cell that is not zero.
    case ValueType::Boolean: // Yes is -1 or 1
        return std::fabs(number()) <= 1 && std::trunc(number()) == number()
                && (cell.integer != 0) == (number() != 0)
            ? 0
            : 1;
    case ValueType::Integer:
        // Compared as floating point, not cut to a whole number: a condition of 2.5 falls between
        // the cells 2 and 3 and equals neither.
        return sign((long double)cell.integer, (long double)number());
    case ValueType::Currency:
        // A currency cell is a whole number of ten-thousandths. A stored 11000 divides to the same
        // double as the literal 1.1, so the equality with `real(1.1)` holds without a tolerance.
        return sign(double(cell.integer) / 10000, number());
    case ValueType::Real:
        // No tolerance here either. A single-precision 1.1 widened to double is about 1.10000002,
        // so it equals `real(float(1.1))` but not `real(1.1)`; the cases on `Table5` use both.
        return sign(cell.real, number());
    case ValueType::DateTime:
        // Comparing as text gives the order in time, since the year comes first and the fields
        // have fixed widths. A date alone is a prefix of the same day with a time, so "1974-07-17"
        // sorts before "1974-07-17 00:00:00" and is not equal to it.
        return sign(dateTimeText(cell.dateTime), value.text);
    case ValueType::Guid:
        // Case is ignored, as the lower-case GUID of the `Table13_desc` case needs. The result is
        // again only 0 or 1, so this branch cannot answer a condition that asks for order.
        return strcasecmp(guidText(cell.guid).c_str(), value.text.c_str()) == 0 ? 0 : 1;
    case ValueType::Text: {
        std::string a, b;
        // Both texts become keys under the column's own sort order and with the same flag, so
        // comparing the bytes compares the texts as the index orders them. `EXPECT_TRUE` is used
        // because the fatal `ASSERT` macros cannot stand in a function that returns a value.
        EXPECT_TRUE(appendTextKey(column.sortOrder, utf16(cell.bytes), true, a));
        EXPECT_TRUE(appendTextKey(column.sortOrder, utf16(value.text), true, b));
        return sign(a, b);
    }
    default:
        // A cell type without a rule fails the test, so a new case on such a column cannot pass by
        // accident. The 1 returned afterwards just completes the function.
        ADD_FAILURE() << "no comparison for cell type " << int(cell.type);
        return 1;
    }
}

// The reference for what a range must contain: it works from the decoded cell and does not consult
// the index's range.
bool holds(const ColumnDef &column, const Value &cell, const KeyCondition &condition)
{
    // This has to come first, because it is the one operator that a null cell can meet.
    if (condition.op == KeyOp::IsNull)
        return cell.isNull();
    // As in SQL, a null cell meets no comparison, not even `Less`, wherever the index itself
    // places its nulls.
    if (cell.isNull())
        return false;
    const int c = compare(column, cell, condition.value);
    switch (condition.op) {
    case KeyOp::Equal:
        return c == 0;
    case KeyOp::Less:
        return c < 0;
    case KeyOp::LessEqual:
        return c <= 0;
    case KeyOp::Greater:
        return c > 0;
    case KeyOp::GreaterEqual:
        return c >= 0;
    // Answered at the top of the function; listed here so that the switch names the operator too.
    case KeyOp::IsNull:
        break;
    }
    return false;
}

using RowKey = std::pair<uint32_t, uint16_t>;
using Rows = std::map<RowKey, std::vector<std::string>>;

// Every row of the table that meets all the conditions, by where it is, with its cells' text.
Rows scanned(const Database &db, const TableDef &table, const std::vector<KeyCondition> &conditions)
{
    // Keyed by position, so the result does not depend on the order of reading, and compares
    // directly with what `sought` collects in index order.
    Rows rows;
    TableReader reader(db.file(), table);
    std::vector<Value> cells(table.columns.size());
    while (reader.next(cells)) {
        // With no conditions `all_of` is true for each row, so passing `{}` gives the whole table;
        // the row fetcher's test relies on that.
        const bool meets = std::ranges::all_of(conditions, [&](const KeyCondition &c) {
            return holds(table.columns[c.column], cells[c.column], c);
        });
        if (!meets)
            continue;
        // The texts are taken before the next read, as the same `cells` are filled again for each
        // row.
        std::vector<std::string> texts;
        for (const Value &cell : cells)
            texts.push_back(jettest::cellText(cell));
        // `current()` names the row that the last `next` gave, so the position has to be taken
        // before the reader moves on.
        rows[{reader.current().page, reader.current().slot}] = texts;
    }
    return rows;
}

// The rows of the index's range for the conditions, read one by one through the fetcher.
Rows sought(const Database &db, const TableDef &table, const IndexDef &index, const KeyRange &range)
{
    // The counterpart of `scanned`. It applies no condition to the rows, so whatever the range
    // holds beyond them shows up in the result.
    Rows rows;
    IndexScan scan(db.file(), table, index, range);
    RowFetcher fetcher(db.file(), table);
    std::vector<Value> cells(table.columns.size());
    RowId row;
    while (scan.next(row)) {
        // The scan yields just a position; the cells come from the fetcher. A wrong position in an
        // index entry therefore shows as a wrong or missing row.
        fetcher.read(row, cells);
        std::vector<std::string> texts;
        for (const Value &cell : cells)
            texts.push_back(jettest::cellText(cell));
        // A map would silently swallow a row delivered twice, so the result of `emplace` is
        // checked.
        EXPECT_TRUE(rows.emplace(RowKey {row.page, row.slot}, texts).second) << "a row twice";
    }
    return rows;
}

// One query on a real index of a fixture, all conditions joined by "and".
struct SeekCase {
    std::string file, table, index;
    std::vector<Condition> conditions;
    // Whether the range holds exactly the rows that meet the conditions, or more of them (text
    // in all its cases and accents, whole days before 1900, a date text's midnight).
    bool exact = true;
};

// Text for `SCOPED_TRACE`, so that a failure inside a loop tells which case it belongs to.
std::string describe(const SeekCase &c)
{
    std::string out = c.file + " " + c.table + "." + c.index + ":";
    // Indexed by the number of the operator, so the order here must follow the order in which
    // `KeyOp` declares its values.
    static const char *ops[] = {"=", "<", "<=", ">", ">=", "is null"};
    for (const Condition &condition : c.conditions) {
        const KeyValue &v = condition.value;
        // `std::to_string` prints six decimals, so a value such as -0.00035134 appears as
        // -0.000351 in the trace; the condition itself keeps its full precision.
        out += " " + condition.column + " " + ops[int(condition.op)] + " "
            + (v.kind == KeyValue::Kind::Integer    ? std::to_string(v.integer)
                   : v.kind == KeyValue::Kind::Real ? std::to_string(v.real)
                                                    : "'" + v.text + "'");
    }
    return out;
}

// Each case is answered twice from the same file, by `sought` through the index and by `scanned`
// without it, and the two sets of rows are compared by position and by cell text.
TEST(IndexSeekTest, RangesGiveTheRowsThatAFilteredScanGives)
{
    using enum KeyOp;
    const std::string codes = "testIndexCodesV1997.mdb";
    const std::string guid = "{8E39276A-BCA8-4AC4-891E-49911D8438DD}";
    // Some cases match nothing on purpose. On a Long column, `Equal` with 2.5 leaves `scanned`
    // empty, and as the case is exact the range has to yield no row either. A trailing `false`
    // marks a range that may hold more than the matching rows.
    const std::vector<SeekCase> cases = {
        // Long, ascending and descending, and a descending one over two leaves of Jet 4.
        {codes, "Table2", "DataIndex", {{"data", Equal, integer(3245)}}},
        {codes, "Table2", "DataIndex", {{"data", Greater, integer(-23)}}},
        {codes, "Table2", "DataIndex", {{"data", LessEqual, integer(0)}}},
        {codes,
         "Table2",
         "DataIndex",
         {{"data", GreaterEqual, integer(-84533)}, {"data", Less, integer(903809)}}},
        {codes, "Table2", "DataIndex", {{"data", Equal, real(2.5)}}},
        {codes, "Table2", "DataIndex", {{"data", Greater, real(-23.5)}}},
        {codes, "Table2", "DataIndex", {{"data", IsNull, {}}}},
        {codes, "Table2_desc", "DataIndex", {{"data", Greater, integer(-23)}}},
        {codes, "Table2_desc", "DataIndex", {{"data", Equal, integer(-34534)}}},
        {codes, "Table2_desc", "DataIndex", {{"data", Less, real(0.5)}}},
        {codes, "Table2_desc", "DataIndex", {{"data", IsNull, {}}}},
        {"compIndexTestV2000.mdb", "Table1", "CD_AGENTE", {{"CD_AGENTE", Equal, integer(27)}}},
        {"compIndexTestV2000.mdb", "Table1", "CD_AGENTE", {{"CD_AGENTE", Less, integer(2000)}}},
        {"compIndexTestV2000.mdb",
         "Table1",
         "CD_AGENTE",
         {{"CD_AGENTE", Greater, integer(1000)}, {"CD_AGENTE", LessEqual, integer(3000)}}},
        {"indexTestV2010.accdb", "Table1", "PrimaryKey", {{"id", Equal, integer(3)}}},
        // Byte and Integer, with values past their range.
        {codes, "Table9", "DataIndex", {{"data", Equal, integer(255)}}},
        {codes, "Table9", "DataIndex", {{"data", Greater, integer(127)}}},
        {codes, "Table9", "DataIndex", {{"data", Less, real(13.5)}}},
        {codes, "Table9", "DataIndex", {{"data", GreaterEqual, integer(300)}}},
        {codes, "Table9", "DataIndex", {{"data", Greater, integer(-5)}}},
        {codes, "Table3_desc", "DataIndex", {{"data", Equal, integer(-32400)}}},
        {codes,
         "Table3_desc",
         "DataIndex",
         {{"data", GreaterEqual, integer(-13)}, {"data", LessEqual, integer(3245)}}},
        // Currency, Single and Double: rounding, signs and both zeros.
        {codes, "Table8", "DataIndex", {{"data", Equal, real(1.1)}}},
        {codes, "Table8", "DataIndex", {{"data", Equal, text("-834573.75")}}},
        {codes, "Table8", "DataIndex", {{"data", Less, integer(0)}}},
        {codes, "Table8_desc", "DataIndex", {{"data", Greater, integer(3245)}}},
        {codes, "Table5", "DataIndex", {{"data", Equal, real(1.1)}}},
        {codes, "Table5", "DataIndex", {{"data", Equal, real(float(1.1))}}},
        {codes, "Table5", "DataIndex", {{"data", LessEqual, real(-1.1)}}},
        {codes, "Table5_desc", "DataIndex", {{"data", Greater, integer(0)}}},
        {codes, "Table4", "DataIndex", {{"data", Equal, real(1.1)}}},
        {codes, "Table4", "DataIndex", {{"data", Equal, integer(0)}}},
        {codes, "Table4", "DataIndex", {{"data", Greater, real(-0.00035134)}}},
        {codes, "Table4_desc", "DataIndex", {{"data", Less, real(-1.1)}}},
        // Dates, around the first days Access counts.
        {codes, "Table6", "DataIndex", {{"data", Equal, text("1899-12-30 00:00:30")}}, false},
        {codes, "Table6", "DataIndex", {{"data", GreaterEqual, text("2007-03-03 15:13:00")}}},
        {codes, "Table6", "DataIndex", {{"data", Equal, text("4103-12-19 08:18:03")}}},
        {codes, "Table6", "DataIndex", {{"data", Equal, text("1899-12-29 02:24:00")}}},
        {codes,
         "Table6",
         "DataIndex",
         {{"data", GreaterEqual, text("1899-09-27 10:19:15")}},
         false},
        {codes, "Table6", "DataIndex", {{"data", Less, text("1899-12-29 12:00:00")}}, false},
        {codes, "Table6", "DataIndex", {{"data", Less, text("1900-01-01 00:00:00")}}},
        {codes, "Table6", "DataIndex", {{"data", GreaterEqual, text("1899-12-30")}}, false},
        {codes, "Table6", "DataIndex", {{"data", Equal, text("1974-07-17")}}, false},
        {codes, "Table6_desc", "DataIndex", {{"data", LessEqual, text("1999-11-11 00:00:00")}}},
        // Yes/No, GUIDs.
        {codes, "Table10", "DataIndex", {{"data", Equal, integer(-1)}}},
        {codes, "Table10", "DataIndex", {{"data", Equal, integer(1)}}},
        {codes, "Table10", "DataIndex", {{"data", Equal, integer(0)}}},
        {codes, "Table10", "DataIndex", {{"data", Equal, integer(5)}}},
        {codes, "Table10_desc", "DataIndex", {{"data", Equal, integer(-1)}}},
        {codes, "Table13", "DataIndex", {{"data", Equal, text(guid)}}},
        {codes,
         "Table13_desc",
         "DataIndex",
         {{"data", Equal, text("{8e39276a-bca8-4ac4-891e-49911d8438dd}")}}},
        // Text of the three General orders, ascending and descending; unique keys; an equality
        // on the text column of a two-column index with a range on the next.
        {codes, "Table11", "data", {{"data", Equal, text("a")}}, false},
        {codes, "Table11", "data", {{"data", Equal, text("ABC")}}, false},
        {codes, "Table11", "data", {{"data", Greater, text("b")}}, false},
        {codes, "Table11", "dataDesc", {{"data", LessEqual, text("aa")}}, false},
        {codes,
         "Table11",
         "dataDesc",
         {{"data", GreaterEqual, text("a a")}, {"data", Less, text("b")}},
         false},
        {codes, "Table1", "PrimaryKey", {{"name", Equal, text("row10")}}, false},
        {codes,
         "Table12",
         "DataIndex",
         {{"data1", Equal, text("stuff")}, {"data2", Greater, integer(0)}},
         false},
        {codes,
         "Table12_desc_asc",
         "DataIndex",
         {{"data1", Equal, text("more")}, {"data2", IsNull, {}}},
         false},
        {"testUnicodeCompV2003.mdb",
         "Table",
         "Unicode",
         {{"Unicode", Equal, text("ÜMLAUT")}},
         false},
        {"testUnicodeCompV2003.mdb", "Table", "Unicode", {{"Unicode", Equal, text("Мир")}}, false},
        {"testUnicodeCompV2003.mdb",
         "Table",
         "Unicode",
         {{"Unicode", GreaterEqual, text("m")}},
         false},
        {"testEmoticonsV2010.accdb",
         "data",
         "data",
         {{"data", Equal, text("a\U0001F600a")}},
         false},
        {"testEmoticonsV2010.accdb", "data", "data", {{"data", Less, text("a\U0001F610")}}, false},
    };
    for (const SeekCase &c : cases) {
        SCOPED_TRACE(describe(c));
        const Database db(fixture(c.file).string());
        // Has to stay alive through the case, because `index` is a reference into it.
        const TableDef table = db.table(c.table);
        const IndexDef &index = indexNamed(table, c.index);
        const std::vector<KeyCondition> conditions = resolve(table, c.conditions);
        const std::optional<KeyRange> range
            = indexRange(db.file().format(), table, index, conditions);
        // An absent range means that the index cannot serve the conditions, which none of these
        // cases allows. The check must be fatal because `*range` is read below; it ends the whole
        // test, not just this case.
        ASSERT_TRUE(range.has_value());
        const Rows expected = scanned(db, table, conditions);
        const Rows found = sought(db, table, index, *range);
        if (c.exact) {
            // Equal maps mean the same positions with the same cell texts, with nothing missing
            // and nothing extra.
            EXPECT_EQ(found, expected);
        } else {
            // A wider range may bring extra rows, so the check runs one way: each expected row
            // must be found, with the same cells. Whoever uses such a range still has to test the
            // conditions on the rows.
            for (const auto &[where, row] : expected) {
                const auto it = found.find(where);
                ASSERT_NE(it, found.end()) << "missing row " << row.at(0);
                EXPECT_EQ(it->second, row);
            }
            // Without this a range over the whole index would pass every inexact case, since it
            // misses nothing.
            EXPECT_LT(found.size(), table.rowCount) << "the range does not narrow";
        }
    }
}

// Equalities on leading columns of several kinds and directions, then a range on the next:
// the range holds the key that buildIndexKey builds for a row exactly when the row meets the
// conditions. The indexes are made up over a table's columns, so every order can be tried.
TEST(IndexSeekTest, RangesOverSeveralColumnsHoldTheKeysOfTheRowsThatMeetThem)
{
    using enum KeyOp;
    // One column of the made-up index, with its direction.
    struct Part {
        std::string column;
        bool ascending;
    };
    struct Case {
        std::string file;
        std::vector<Part> index;
        std::vector<Condition> conditions;
        // How many leading index columns an equality fixes before the range part begins. With
        // `otherfk1` = 1, `otherfk2` = 11 and `id` > 1 it is 2; two bounds on the second column
        // after one equality leave it at 1.
        size_t equalColumns;
    };
    const std::vector<Case> cases = {
        {"indexTestV1997.mdb",
         {{"otherfk1", true}, {"otherfk2", false}, {"id", true}},
         {{"otherfk1", Equal, integer(1)},
          {"otherfk2", Equal, integer(11)},
          {"id", Greater, integer(1)}},
         2},
        {"indexTestV1997.mdb",
         {{"otherfk1", false}, {"otherfk2", true}},
         {{"otherfk1", Equal, integer(1)}, {"otherfk2", GreaterEqual, real(10.5)}},
         1},
        {"indexTestV1997.mdb",
         {{"otherfk3", true}, {"otherfk1", false}},
         {{"otherfk3", Equal, integer(0)},
          {"otherfk1", Less, integer(2)},
          {"otherfk1", GreaterEqual, integer(1)}},
         1},
        {"indexTestV1997.mdb",
         {{"otherfk3", false}, {"id", false}},
         {{"otherfk3", Equal, integer(0)}, {"id", Equal, integer(3)}},
         2},
        {"testV1997.mdb",
         {{"H", false}, {"C", true}, {"G", true}},
         {{"H", Equal, text("3.5")},
          {"C", Equal, integer(2)},
          {"G", GreaterEqual, text("1974-09-21")}},
         2},
        {"testV1997.mdb",
         {{"E", true}, {"F", false}, {"D", false}},
         {{"E", Equal, integer(333333333)}, {"F", Equal, real(444.555)}, {"D", Less, integer(223)}},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe({c.file, "Table1", "made up", c.conditions}));
        const Database db(fixture(c.file).string());
        const TableDef table = db.table("Table1");
        // This index has no pages in the file, so it cannot be scanned. The test builds the key of
        // each row instead and asks whether it lies in the range.
        IndexDef index;
        // The direction goes in twice, as a bool and as a byte of 1 or 0. Both come from the same
        // `Part`, so they cannot disagree.
        for (const Part &part : c.index)
            index.columns.push_back(
                {table.findColumn(part.column).value(), part.ascending, uint8_t(part.ascending)});
        const std::vector<KeyCondition> conditions = resolve(table, c.conditions);
        const std::optional<KeyRange> range
            = indexRange(db.file().format(), table, index, conditions);
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->equalColumns, c.equalColumns);
        // The rows that meet the conditions by their cells, fixed before the second pass below
        // looks at the keys.
        const Rows meeting = scanned(db, table, conditions);
        TableReader reader(db.file(), table);
        std::vector<StoredField> fields(table.columns.size());
        size_t inside = 0;
        // `nextStored` gives the fields in the form that `buildIndexKey` takes, not as decoded
        // values. The position is still available from `current()`, which links this pass to the
        // earlier one.
        while (reader.nextStored(fields)) {
            std::string key;
            ASSERT_TRUE(buildIndexKey(db.file().format(), table, index, fields, key));
            // The range includes its low end and excludes its high end, and without a high end it
            // is open upwards. With low "ab" and high "ac", the keys "ab" and "abz" are inside and
            // "ac" is not.
            const bool inRange = key >= range->low && (!range->high || key < *range->high);
            // Checked in both directions for each row: a matching row outside the range fails, and
            // so does another row inside it.
            EXPECT_EQ(inRange, meeting.contains({reader.current().page, reader.current().slot}));
            inside += inRange ? 1 : 0;
        }
        // If no row matched and no key fell inside, each comparison above would hold and prove
        // nothing, so at least one row must be inside.
        EXPECT_GT(inside, 0u);
    }
}

// Two answers must not be mixed up. No range at all says that the index cannot decide the
// question, while an empty range says that no row can match. Giving the second in place of the
// first would lose rows.
TEST(IndexSeekTest, ConditionsTheIndexCannotPlaceAreRefusedOrGiveNothing)
{
    using enum KeyOp;
    struct Case {
        std::string file, table, index;
        std::vector<Condition> conditions;
        bool refused; // else the range is empty
    };
    const std::string codes = "testIndexCodesV1997.mdb";
    // Refused are, for example, "2015-02-29", a day that does not exist, a NaN, and an empty list
    // of conditions. Empty ranges come from values that no cell can equal, such as 1.00001 in a
    // Currency column with its four decimals, or from contradictions such as below 0 and above 0
    // at once.
    const std::vector<Case> cases = {
        {codes, "Table2", "DataIndex", {{"data", Equal, text("12")}}, true},
        {codes, "Table2", "DataIndex", {{"name", Equal, text("row1")}}, true},
        {codes, "Table2", "DataIndex", {}, true},
        {codes, "Table4", "DataIndex", {{"data", Equal, real(std::nan(""))}}, true},
        {codes, "Table6", "DataIndex", {{"data", Equal, text("2015-02-29")}}, true},
        {codes, "Table6", "DataIndex", {{"data", Equal, text("0099-12-31")}}, true},
        {codes, "Table10", "DataIndex", {{"data", Greater, integer(0)}}, true},
        {codes, "Table13", "DataIndex", {{"data", Greater, text("{0}")}}, true},
        {codes, "Table13", "DataIndex", {{"data", Equal, text("8E39276A")}}, true},
        {codes, "Table11", "data", {{"data", Equal, text("\u6f22")}}, true},
        {codes, "Table11", "data", {{"data", Equal, integer(1)}}, true},
        {"binIdxTestV2010.accdb", "Test", "BinAscIdx", {{"BinAsc", Equal, text("x")}}, true},
        {codes, "Table2", "DataIndex", {{"data", Equal, real(2.5)}}, false},
        {codes, "Table2", "DataIndex", {{"data", Equal, {}}}, false},
        {codes,
         "Table2",
         "DataIndex",
         {{"data", Less, integer(0)}, {"data", Greater, integer(0)}},
         false},
        {codes, "Table9", "DataIndex", {{"data", Less, integer(0)}}, false},
        {codes, "Table3", "DataIndex", {{"data", Greater, integer(40000)}}, false},
        {codes, "Table5", "DataIndex", {{"data", Equal, real(1.1)}}, false},
        {codes, "Table10", "DataIndex", {{"data", IsNull, {}}}, false},
        {codes, "Table10", "DataIndex", {{"data", Equal, integer(2)}}, false},
        {codes, "Table8", "DataIndex", {{"data", Equal, text("1.00001")}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe({c.file, c.table, c.index, c.conditions}));
        const Database db(fixture(c.file).string());
        const TableDef table = db.table(c.table);
        const std::optional<KeyRange> range = indexRange(
            db.file().format(), table, indexNamed(table, c.index), resolve(table, c.conditions));
        if (c.refused) {
            EXPECT_FALSE(range.has_value());
        } else {
            // Checked first and fatally, because `empty()` may be asked only of a range that
            // exists.
            ASSERT_TRUE(range.has_value());
            EXPECT_TRUE(range->empty());
        }
    }
}

// The depth of the index's tree: the pages on the path from its root to a leaf.
int depth(const Database &db, const TableDef &table, const IndexDef &index)
{
    // Starts at 1 for the root, and each step down adds one: a root node directly above its leaves
    // gives 2, and a root that is itself a leaf gives 1.
    int levels = 1;
    // Follows the first child at each level. That one path stands for all of them, as the leaves
    // of a B-tree lie at the same depth. `at(0)` throws on a node without entries.
    for (IndexPage page = loadIndexPage(db.file(), table, index.rootPage); !page.leaf; ++levels)
        page = loadIndexPage(db.file(), table, page.entries.at(0).child);
    return levels;
}

// Looks up `column = value` through the index and returns the rows found, checking that it
// read the pages on the index's path and the rows' pages, and no other; or, in an index that
// is not unique, at most the next leaf too, to see that the range ends.
std::vector<RowId> lookUp(const Database &db, const TableDef &table, const IndexDef &index,
                          const std::string &column, int64_t value)
{
    const std::vector<KeyCondition> conditions
        = {{table.findColumn(column).value(), KeyOp::Equal, KeyValue::ofInteger(value)}};
    // Measured before the page counter is noted, because walking down the tree reads pages itself.
    const int levels = depth(db, table, index);
    // With a single level the root would be the only index page, and the count below would say
    // nothing about choosing a path.
    EXPECT_GE(levels, 2);
    // The counter only grows, so the cost is a difference. Working out the range lies inside the
    // measured part and therefore must not read any page of its own.
    const uint64_t before = db.file().pagesRead();
    const std::optional<KeyRange> range = indexRange(db.file().format(), table, index, conditions);
    EXPECT_TRUE(range.has_value());
    // The expectation above does not stop the function, so it returns here before the range is
    // used.
    if (!range)
        return {};
    // An equality on the whole key of a unique index can match one row at most, and the range has
    // to say so.
    EXPECT_EQ(range->single, index.unique());
    // The expected estimate is 1 for a unique index and a tenth of the table otherwise. The
    // division is in floating point, so 305 rows give 30.5 and not 30.
    EXPECT_EQ(estimateRows(table, index, *range), index.unique() ? 1 : table.rowCount / 10.0);
    IndexScan scan(db.file(), table, index, *range);
    RowFetcher fetcher(db.file(), table);
    std::vector<StoredField> fields(table.columns.size());
    std::vector<RowId> rows;
    for (RowId row; scan.next(row);) {
        fetcher.readStored(row, fields);
        rows.push_back(row);
    }
    const uint64_t reads = db.file().pagesRead() - before;
    // In a two-level unique index, one row found costs 2 + 1 = 3 reads. In an index that is not
    // unique the same lookup may cost 3 or 4. The sum counts one read for each row found, also
    // when rows share a page.
    if (index.unique())
        EXPECT_EQ(reads, uint64_t(levels) + rows.size());
    else
        EXPECT_LE(reads, uint64_t(levels) + rows.size() + 1);
    // The lower bound matters for the index that is not unique, where the check above sets just a
    // maximum.
    EXPECT_GE(reads, uint64_t(levels) + rows.size());
    return rows;
}

TEST(IndexSeekTest, ALookupReadsOnlyTheIndexPathAndTheRowsPage)
{
    const Database db(fixture("compIndexTestV2000.mdb").string());
    const TableDef table = db.table("Table1");
    const IndexDef &index = indexNamed(table, "CD_AGENTE");
    const size_t column = table.findColumn("CD_AGENTE").value();
    // Any Long value is at least `INT32_MIN`, so this condition drops just the rows with a null,
    // whose text `std::stoll` could not read below.
    const Rows all = scanned(db, table, {{column, KeyOp::GreaterEqual, integer(INT32_MIN)}});
    // Makes sure that `std::next` by 300 stays inside the map.
    ASSERT_GT(all.size(), 300u);
    // The first, the 301st and the last row by position in the file, so that the values looked up
    // come from different places in the table.
    for (const auto &[where, row] : {*all.begin(), *std::next(all.begin(), 300), *all.rbegin()}) {
        const int64_t value = std::stoll(row.at(column));
        SCOPED_TRACE(value);
        const std::vector<RowId> rows = lookUp(db, table, index, "CD_AGENTE", value);
        const Rows expected = scanned(db, table, {{column, KeyOp::Equal, integer(value)}});
        // The index need not be unique, so one value may have several rows. Equal counts are
        // needed because the loop below checks only that what was found belongs to the expected
        // rows.
        ASSERT_EQ(rows.size(), expected.size());
        for (const RowId &found : rows)
            EXPECT_TRUE(expected.contains({found.page, found.slot}));
    }
}

// The 100,000-row file of the benchmarks, when the folder of large files is at hand.
TEST(IndexSeekTest, ALookupInALargeTableReadsOnlyItsPath)
{
    const std::filesystem::path packed
        = std::filesystem::path(TV_LARGE_ACCESS_FILES) / "jet4_100000.mdb.zst";
    // The test reports itself as skipped, not passed, when the file is absent.
    if (!std::filesystem::exists(packed))
        GTEST_SKIP() << packed << " is not at hand";
    // Declared before the database, so it is destroyed after it and the folder exists for as long
    // as the file is open.
    testsupport::TempDir dir;
    const auto path = dir.path() / "jet4_100000.mdb";
    jettest::capture("zstd -q -d '" + packed.string() + "' -o '" + path.string() + "'");
    const Database db(path.string());
    const TableDef table = db.table("test");
    const IndexDef &index = *table.primaryKey();
    const size_t id = table.findColumn("ID").value();
    // The two ends of the numbering and a value from its middle, so the lookup takes different
    // paths through the tree.
    for (const int64_t value : {1, 54321, 100000}) {
        SCOPED_TRACE(value);
        const std::vector<RowId> rows = lookUp(db, table, index, "ID", value);
        const Rows expected = scanned(db, table, {{id, KeyOp::Equal, integer(value)}});
        ASSERT_EQ(expected.size(), 1u);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(expected.begin()->first, RowKey(rows[0].page, rows[0].slot));
        EXPECT_EQ(expected.begin()->second.at(id), std::to_string(value));
    }
    // IDs above 99990 up to the last one, 100000, are ten rows: 99991 to 100000.
    const std::vector<KeyCondition> tail = {{id, KeyOp::Greater, integer(99990)}};
    const Rows expected = scanned(db, table, tail);
    EXPECT_EQ(expected.size(), 10u);
    EXPECT_EQ(sought(db, table, index, *indexRange(db.file().format(), table, index, tail)),
              expected);
}

// Each case alters a few bytes of an intact file and walks the index. The walk has to end in a
// `Corrupt` error, neither running on for ever nor finishing as if nothing were wrong.
TEST(IndexSeekTest, DamagedLeavesGiveAnErrorNotALoop)
{
    const std::string name = "compIndexTestV2000.mdb";
    const auto original = testsupport::fileContents(fixture(name));
    // Page numbers read from the intact file, so the damage below can be aimed at the root and its
    // two leaves.
    uint32_t root = 0, first = 0, second = 0;
    Format format;
    {
        const Database db(fixture(name).string());
        const TableDef table = db.table("Table1");
        const IndexPage page
            = loadIndexPage(db.file(), table, indexNamed(table, "CD_AGENTE").rootPage);
        ASSERT_FALSE(page.leaf);
        // The last child of a node may be held in `tail` instead of in an entry, so both are
        // counted. The cases below need exactly two leaves.
        ASSERT_EQ(page.entries.size() + (page.tail != 0 ? 1 : 0), 2u);
        root = page.number;
        first = page.entries.at(0).child;
        second = page.entries.size() > 1 ? page.entries[1].child : page.tail;
        // Copied out, since the database closes at the end of this block while the cases still
        // need the offsets.
        format = db.file().format();
    }
    const size_t pageSize = format.pageSize;
    // Overwrites a four-byte page number, lowest byte first: 7 becomes 07 00 00 00. A page starts
    // at its number times the page size.
    const auto link = [&](std::vector<uint8_t> &bytes, uint32_t page, size_t offset, uint32_t to) {
        for (size_t i = 0; i < 4; ++i)
            bytes[page * pageSize + offset + i] = uint8_t(to >> (8 * i));
    };
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
    };
    // The lambdas refer to the page numbers and the format found above. The case with two leaves
    // linked both ways keeps each back link consistent, so checking back links alone would not
    // reveal the loop.
    const std::vector<Case> cases = {
        {"a leaf that links on to itself",
         [&](auto &b) { link(b, first, format.indexNextPage, first); }},
        {"the last leaf linking back to the first",
         [&](auto &b) { link(b, second, format.indexNextPage, first); }},
        {"two leaves linking to each other both ways",
         [&](auto &b) {
             link(b, second, format.indexNextPage, first);
             link(b, first, format.indexPrevPage, second);
         }},
        {"a leaf linking on to the node",
         [&](auto &b) { link(b, first, format.indexNextPage, root); }},
        {"a leaf that does not link back",
         [&](auto &b) { link(b, second, format.indexPrevPage, 7); }},
        {"a leaf of another table", [&](auto &b) { b[second * pageSize + 4] ^= 0x01; }},
        {"a data page for a leaf", [&](auto &b) { b[first * pageSize] = 0x01; }},
    };
    testsupport::TempDir dir;
    const auto path = dir.path() / "damaged.mdb";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so the damage of one does not carry over to the next.
        std::vector<uint8_t> bytes = original;
        c.damage(bytes);
        jettest::writeAll(path, bytes);
        const Database db(path.string());
        const TableDef table = db.table("Table1");
        const IndexDef &index = indexNamed(table, "CD_AGENTE");
        try {
            // No condition narrows the range, because damage to the second leaf shows only when
            // the scan gets that far.
            IndexScan scan(db.file(), table, index, KeyRange {});
            size_t count = 0;
            // The bound ends the loop even if the scan goes round in circles. With 5 rows in the
            // table it stops after the sixth, and the failure below is reported instead of a test
            // that hangs.
            for (RowId row; scan.next(row) && count <= table.rowCount;)
                ++count;
            ADD_FAILURE() << "no error after " << count << " rows";
        } catch (const JetError &error) {
            // The kind matters as well: an `Io` or `Unsupported` error would not tell the caller
            // that the file is damaged.
            EXPECT_EQ(error.kind(), ErrorKind::Corrupt) << error.what();
        }
    }
}

// Reads each row again by its position alone and compares it with what the sequential reader gave
// for the same place.
TEST(RowFetcherTest, RowsByWhereTheyAreAreTheRowsOfAScan)
{
    for (const char *name : {"overflowTestV2000.mdb", "delTestV2000.mdb", "testV2010.accdb"}) {
        SCOPED_TRACE(name);
        const Database db(fixture(name).string());
        for (const TableEntry &entry : db.userTables()) {
            const TableDef table = db.table(entry.name);
            const Rows rows = scanned(db, table, {});
            // One fetcher and one set of cells serve all rows of the table, so anything left over
            // from an earlier row would show as a difference in a later one.
            RowFetcher fetcher(db.file(), table);
            std::vector<Value> cells(table.columns.size());
            for (const auto &[where, texts] : rows) {
                fetcher.read({where.first, where.second}, cells);
                std::vector<std::string> fetched;
                for (const Value &cell : cells)
                    fetched.push_back(jettest::cellText(cell));
                EXPECT_EQ(fetched, texts);
            }
            // Another table's page, and a slot past the page's rows, are no rows of this one.
            for (const RowId wrong : {RowId {table.page, 0},
                                      RowId {rows.empty() ? 0 : rows.begin()->first.first, 255}}) {
                // An empty table has no row page from which to form the second position, so both
                // checks are left out for it.
                if (rows.empty())
                    break;
                // A position that is not a row of this table has to throw; returning normally
                // would hand the caller cells that belong to no row.
                EXPECT_THROW(fetcher.read(wrong, cells), JetError);
            }
        }
    }
}

} // namespace
