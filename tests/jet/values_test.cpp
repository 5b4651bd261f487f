// Decoding of single values: dates, exact numbers and the ways text is stored.

#include "jet/text.h"
#include "jet/values.h"
#include "jet_files.h"

#include <TestFiles.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace liteaccess::jet;

namespace {

TEST(ValuesTest, DatesFollowAccess)
{
    struct Case {
        double value;
        const char *expected;
    };
    const Case cases[] = {
        {0.0, "1899-12-30 00:00:00"},
        {1.0, "1899-12-31 00:00:00"},
        {2.5, "1900-01-01 12:00:00"},
        {60.0, "1900-02-28 00:00:00"}, // Access has no 29 February 1900
        {61.0, "1900-03-01 00:00:00"},
        {36526.75, "2000-01-01 18:00:00"},
        // Negative values: the whole days count back, the fraction is still the time of day.
        {-1.25, "1899-12-29 06:00:00"},
        {-0.5, "1899-12-30 12:00:00"},
        {-2.75, "1899-12-28 18:00:00"},
        {-657434.0, "0100-01-01 00:00:00"},
        {2958465.0 + 86399.0 / 86400.0, "9999-12-31 23:59:59"},
        {1.0 + 1234.0 / 86400000.0, "1899-12-31 00:00:01.234"},
        {1.0 + 400.0 / 86400000.0, "1899-12-31 00:00:00.4"}, // as the driver writes it
        {0.9999999999, "1899-12-31 00:00:00"}, // rounds up into the next day
        {-1.9999999999, "1899-12-30 00:00:00"},
    };
    for (const Case &c : cases) {
        DateTime date;
        ASSERT_TRUE(dateFromDouble(c.value, date)) << c.value;
        EXPECT_EQ(dateTimeText(date), c.expected) << c.value;
    }
    DateTime date;
    for (const double bad : {-657435.0, 2958466.0, double(NAN), double(INFINITY), -1e300})
        EXPECT_FALSE(dateFromDouble(bad, date)) << bad;
}

// A stored date Access cannot show is unreadable on its own: the row and the rows after it read
// on, and that one cell says what was stored.
TEST(ValuesTest, ADateOutsideTheRangeSpoilsOnlyItsValue)
{
    testsupport::TempDir dir;
    const auto original
        = jettest::readRows(Database(jettest::fixture("testV2010.accdb").string()), "Table1");
    ASSERT_EQ(original.size(), 2u);
    const size_t column = 6; // G, a Date/Time column
    for (const double stored : {1e7, -7e5, double(NAN)}) {
        const auto copy = dir.path() / "dates.accdb";
        jettest::writeWithStoredDouble(copy, "testV2010.accdb", "Table1", "G", 0, stored);
        auto rows = jettest::readRows(Database(copy.string()), "Table1");
        ASSERT_EQ(rows.size(), 2u) << stored;
        EXPECT_TRUE(rows[0][column].starts_with("<INVALID DATE")) << rows[0][column];
        rows[0][column] = original[0][column];
        EXPECT_EQ(rows, original) << stored;
    }
}

// Date/Time Extended values are stored as text of days, seconds and ten-millionths; they read
// as the date's text, and anything not of that form is refused.
TEST(ValuesTest, ExtendedDatesReadAsText)
{
    struct Case {
        std::string stored;
        const char *expected; // nullptr: refused
    };
    const std::string trailer(":7\0", 3);
    const Case cases[] = {
        {"0000000000000000000:0000000000000000000" + trailer, "0001-01-01 00:00:00"},
        {"0000000000000730119:0000000451230000000" + trailer, "2000-01-01 12:32:03"},
        {"0000000000000730119:0000000451231234500" + trailer, "2000-01-01 12:32:03.12345"},
        {"0000000000003652058:0000000863999999999" + trailer, "9999-12-31 23:59:59.9999999"},
        {"0000000000003652059:0000000000000000000" + trailer, nullptr}, // after the year 9999
        {"0000000000000000000:0000000864000000000" + trailer, nullptr}, // 86,400 seconds
        {"000000000000000000x:0000000000000000000" + trailer, nullptr},
        {"0000000000000000000:0000000000000000000:8" + std::string(1, '\0'), nullptr},
        {"0000000000000000000:000000000000000000", nullptr}, // too short
    };
    for (const Case &c : cases) {
        std::string text;
        const bool read = extendedDateText(reinterpret_cast<const uint8_t *>(c.stored.data()),
                                           c.stored.size(), text);
        EXPECT_EQ(read, c.expected != nullptr) << c.stored;
        if (read && c.expected) {
            EXPECT_EQ(text, c.expected);
        }
    }
}

TEST(ValuesTest, ExactNumbersKeepEveryDigit)
{
    EXPECT_EQ(currencyText(35000), "3.5000");
    EXPECT_EQ(currencyText(-1), "-0.0001");
    EXPECT_EQ(currencyText(INT64_MAX), "922337203685477.5807");
    EXPECT_EQ(currencyText(INT64_MIN), "-922337203685477.5808");

    Decimal value;
    value.magnitude = 12345;
    value.scale = 2;
    EXPECT_EQ(decimalText(value), "123.45");
    value.negative = true;
    value.magnitude = 5;
    value.scale = 3;
    EXPECT_EQ(decimalText(value), "-0.005");
    value.magnitude = 0;
    EXPECT_EQ(decimalText(value), "0.000"); // no minus sign on zero
    value.negative = false;
    value.scale = 0;
    value.magnitude = 1;
    for (int i = 0; i < 28; ++i)
        value.magnitude *= 10;
    value.magnitude -= 1;
    EXPECT_EQ(decimalText(value), std::string(28, '9'));
}

TEST(ValuesTest, TextDecodes)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char *expected;
    };
    const Case jet4[] = {
        {{'a', 0, 0xe4, 0}, "a\u00e4"},
        // Compressed: one-byte run, 0x00, two-byte run, 0x00, one-byte run.
        {{0xff, 0xfe, 'a', 'b', 0, 0x3a, 0x04, 0x3b, 0x04, 0, 'c'}, "ab\u043a\u043bc"},
        {{0xff, 0xfe}, ""},
        {{0xff, 0xfe, 0, 0x3d, 0xd8, 0x4d, 0xde}, "\U0001F64D"}, // a surrogate pair
        {{0x3d, 0xd8, 'x', 0}, "\uFFFDx"}, // an unpaired surrogate
        {{'a', 0, 'b'}, "a\uFFFD"}, // an odd trailing byte
    };
    for (const Case &c : jet4) {
        std::string out;
        appendJet4Text(c.bytes.data(), c.bytes.size(), out);
        EXPECT_EQ(out, c.expected);
    }

    const std::vector<uint8_t> bytes = {0x80, 0xe4, 0x9f, 0x81};
    std::string windows, latin1;
    appendCodePageText(bytes.data(), bytes.size(), 1252, windows);
    appendCodePageText(bytes.data(), bytes.size(), 28591, latin1);
    EXPECT_EQ(windows, "\u20ac\u00e4\u0178\u0081");
    EXPECT_EQ(latin1, "\u0080\u00e4\u009f\u0081");
    EXPECT_TRUE(knownCodePage(1252));
    EXPECT_FALSE(knownCodePage(1251));
}

} // namespace
