// Every row of every table in the test files, compared with what MDBTools' mdb-export prints.

#include "jet_files.h"

#include "jet/data_page.h"
#include "jet/usage_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace liteaccess::jet;
using jettest::capture;
using jettest::fixture;

namespace {

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t pos; (pos = text.find('\n', start)) != std::string::npos; start = pos + 1)
        parts.push_back(text.substr(start, pos - start));
    return parts;
}

// mdb-export's rows. Text is quoted with doubled quotes inside and may hold any character, line
// breaks included; Null is the unquoted marker.
std::vector<std::vector<std::string>> exportRows(const std::string &file, const std::string &table)
{
    const std::string text = capture("mdb-export -H -0 '<NULL>' -b hex "
                                     "-D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' '"
                                     + fixture(file).string() + "' '" + table + "'");
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"')
                field.push_back(c);
            else if (i + 1 < text.size() && text[i + 1] == '"')
                field.push_back(text[++i]);
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',' || c == '\n') {
            row.push_back(std::move(field));
            field.clear();
            if (c == '\n')
                rows.push_back(std::move(row)), row.clear();
        } else {
            field.push_back(c);
        }
    }
    return rows;
}

// mdb-export prints "?" where it cannot convert: "??" for a character outside the Basic
// Multilingual Plane (it decodes UCS-2, not UTF-16), and "?" for the five bytes Windows-1252
// leaves unassigned, which the reader keeps as the C1 controls Windows maps them to.
// DecodesCharactersOutsideTheBmp and ValuesTest.TextDecodes check those exactly.
std::string asMdbExportPrints(const std::string &utf8)
{
    std::string text;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<uint8_t>(utf8[i]);
        if ((byte & 0xf8) == 0xf0 && i + 3 < utf8.size()) {
            text += "??";
            i += 3;
        } else if (byte == 0xc2 && i + 1 < utf8.size()
                   && std::string_view("\x81\x8d\x8f\x90\x9d").find(utf8[i + 1])
                       != std::string_view::npos) {
            text += "?";
            i += 1;
        } else {
            text.push_back(utf8[i]);
        }
    }
    return text;
}

// Compares one value with mdb-export's text of it. mdb-export prints floating-point numbers
// with fewer digits and drops milliseconds, so those compare by value and to the second.
void expectSame(const ColumnDef &column, const std::string &ours, const std::string &theirs,
                const std::string &where)
{
    // mdb-export prints a zero-length binary value as Null; the row's null mask says present.
    const bool binary = column.kind == ColumnKind::Binary || column.kind == ColumnKind::Ole;
    if (binary && ours.empty() && theirs == "<NULL>")
        return;
    if (ours == "<NULL>" || theirs == "<NULL>" || ours == theirs) {
        EXPECT_EQ(ours, theirs) << where;
        return;
    }
    switch (column.kind) {
    case ColumnKind::Single:
    case ColumnKind::Double: {
        const double a = std::strtod(ours.c_str(), nullptr);
        const double b = std::strtod(theirs.c_str(), nullptr);
        const double tolerance = column.kind == ColumnKind::Single ? 1e-6 : 1e-13;
        EXPECT_LE(std::fabs(a - b), tolerance * std::max(1.0, std::fabs(a)))
            << where << ": " << ours << " vs " << theirs;
        break;
    }
    case ColumnKind::DateTime:
        // mdb-export prints every date before 30 December 1899 as day 0 of January 1900;
        // DatesBefore1900ReadAsAccessShowsThem has those values written out.
        if (theirs == "1900-01-00 00:00:00")
            EXPECT_LT(ours, "1899-12-30") << where;
        else
            EXPECT_EQ(ours.substr(0, 19), theirs) << where;
        break;
    case ColumnKind::Guid: {
        // mdb-export leaves out the hyphen before the last group, and its binary mode prints
        // the text in hexadecimal.
        std::string printed = ours;
        if (printed.size() == 38)
            printed.erase(24, 1);
        std::string hex;
        for (const char c : printed) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(c));
            hex += pair;
        }
        EXPECT_EQ(hex, theirs) << where;
        break;
    }
    case ColumnKind::Text:
    case ColumnKind::Memo:
        EXPECT_EQ(asMdbExportPrints(ours), theirs) << where;
        break;
    default:
        EXPECT_EQ(ours, theirs) << where;
    }
}

struct OracleFile {
    const char *file;
    size_t tables; // user tables, so that an empty list cannot pass
    bool movedRows = false; // mdb-export lists moved rows last; they compare without order
};

class OracleTest : public testing::TestWithParam<OracleFile> { };

TEST_P(OracleTest, EveryRowMatchesMdbExport)
{
    const std::string file = GetParam().file;
    const Database db(fixture(file).string());

    // Access hides MSys* tables even without the system flag; mdb-tables lists them.
    std::vector<std::string> expectedTables;
    for (const std::string &name :
         lines(capture("mdb-tables -1 '" + fixture(file).string() + "'"))) {
        if (name.rfind("MSys", 0) != 0)
            expectedTables.push_back(name);
    }
    std::vector<std::string> tables;
    for (const TableEntry &entry : db.userTables())
        tables.push_back(entry.name);
    // Both list the catalogue's tables, not necessarily in the same order.
    std::sort(expectedTables.begin(), expectedTables.end());
    std::sort(tables.begin(), tables.end());
    ASSERT_EQ(tables, expectedTables);
    ASSERT_EQ(tables.size(), GetParam().tables);

    for (const std::string &table : tables) {
        const TableDef def = db.table(table);
        auto ours = jettest::readRows(db, table);
        auto theirs = exportRows(file, table);
        if (GetParam().movedRows) {
            std::sort(ours.begin(), ours.end());
            std::sort(theirs.begin(), theirs.end());
        }
        ASSERT_EQ(ours.size(), theirs.size()) << table;
        for (size_t r = 0; r < ours.size(); ++r) {
            ASSERT_EQ(theirs[r].size(), def.columns.size()) << table << " row " << r;
            for (size_t c = 0; c < def.columns.size(); ++c) {
                const std::string where
                    = table + " row " + std::to_string(r) + " column " + def.columns[c].name;
                if (!def.columns[c].unsupported.empty())
                    EXPECT_EQ(ours[r][c], "<NULL>") << where;
                else if (def.columns[c].calculated())
                    continue; // mdb-export misreads these; CalculatedTextColumnsRead checks them
                else
                    expectSame(def.columns[c], ours[r][c], theirs[r][c], where);
            }
        }
    }
}

const OracleFile oracleFiles[] = {
    {"testV1997.mdb", 4},
    {"testIndexCodesV1997.mdb", 29},
    {"delTestV2000.mdb", 1},
    {"fixedNumericTestV2000.mdb", 1},
    {"overflowTestV2000.mdb", 1, true},
    {"delColTestV2000.mdb", 1},
    {"test2V2003.mdb", 1},
    {"testUnicodeCompV2003.mdb", 1},
    {"unsupportedFieldsTestV2007.accdb", 1},
    {"testV2010.accdb", 4},
    {"binIdxTestV2010.accdb", 1},
    {"calcFieldTestV2010.accdb", 1},
    {"testEmoticonsV2010.accdb", 1},
};

INSTANTIATE_TEST_SUITE_P(Files, OracleTest, testing::ValuesIn(oracleFiles),
                         [](const testing::TestParamInfo<OracleFile> &param) {
                             const std::string name = param.param.file;
                             return name.substr(0, name.find('.'));
                         });

// mdb-export prints every date before 1900 as "1900-01-00 00:00:00", so these values are the
// ones Access shows for the file (its dates run back past the Gregorian reform, proleptically).
TEST(OracleTest, DatesBefore1900ReadAsAccessShowsThem)
{
    const Database db(fixture("oldDatesV2007.accdb").string());
    const std::vector<std::vector<std::string>> expected = {
        {"1", "1582-10-15 00:00:00"},
        {"2", "1582-10-14 00:00:00"},
        {"3", "1492-01-10 00:00:00"},
        {"4", "1392-01-10 00:00:00"},
    };
    EXPECT_EQ(jettest::readRows(db, "Table1"), expected);

    // Negative day numbers: the whole days count back from 30 December 1899 and the fraction
    // is still the time of day, so -1.1 is 29 December 1899 at 02:24.
    const Database jet3(fixture("testIndexCodesV1997.mdb").string());
    std::map<std::string, std::string> early;
    for (const auto &row : jettest::readRows(jet3, "Table6")) {
        if (row[1] < "1899-12-30")
            early[row[0]] = row[1];
    }
    EXPECT_EQ(early,
              (std::map<std::string, std::string> {{"row14", "1899-09-27 10:19:15"},
                                                   {"row19", "1899-12-29 02:24:00"},
                                                   {"row3", "1899-12-07 00:00:00"},
                                                   {"row4", "1805-06-12 00:00:00"},
                                                   {"row8", "1668-07-20 00:00:00"}}));
}

} // namespace

// Rows moved to an overflow page keep their place in the table: they come where their header
// row stands, in the order Access wrote them.
TEST(OracleTest, MovedRowsKeepTheirPlace)
{
    const Database db(fixture("overflowTestV2000.mdb").string());
    std::vector<std::string> first;
    for (const auto &row : jettest::readRows(db, "Table1")) {
        const auto named = std::find_if(row.begin(), row.end(),
                                        [](const std::string &v) { return v != "<NULL>"; });
        ASSERT_NE(named, row.end());
        first.push_back(named->substr(0, 4));
    }
    EXPECT_EQ(first,
              (std::vector<std::string> {"row1", "row2", "row3", "row4", "row5", "row6", "row7"}));
}

// The table's data page still holds a row Access deleted; it is skipped.
TEST(OracleTest, DeletedRowsAreSkipped)
{
    const Database db(fixture("delTestV2000.mdb").string());
    const TableDef table = db.table("Table");
    size_t deleted = 0;
    for (const uint32_t number : usedPages(db.file(), table.ownedPages)) {
        const Page held = db.file().page(number);
        const Bytes page = held.bytes();
        if (page.u8(0) != 1 || page.u32(4) != table.page)
            continue;
        for (uint16_t slot = 0; slot < data_page::rowCount(db.file().format(), page); ++slot)
            deleted += data_page::slotWord(db.file().format(), page, slot) & data_page::deletedFlag
                ? 1
                : 0;
    }
    EXPECT_GT(deleted, 0u);
    EXPECT_EQ(jettest::readRows(db, "Table"),
              (std::vector<std::vector<std::string>> {{"z", "y"}, {"v", "u"}}));
}

// The emoticons are surrogate pairs in the file; mdb-export cannot show them.
TEST(OracleTest, DecodesCharactersOutsideTheBmp)
{
    const Database db(fixture("testEmoticonsV2010.accdb").string());
    const auto rows = jettest::readRows(db, "data");
    ASSERT_EQ(rows.size(), 80u);
    EXPECT_EQ(rows[77].back(), "a\U0001F64Da");
    EXPECT_EQ(rows[79].back(), "a\U0001F64Fa");
}
