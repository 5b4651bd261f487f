// The text a grid cell shows, for every kind of field, in two locales. Each value goes through
// the real driver from a one-column table, so the type the driver reports decides the kind.

#include "data_fixture.h"

#include "data/DisplayText.h"

#include <QDate>
#include <QLocale>

namespace {

using data::FieldKind;
using datatest::CaseName;
using datatest::DatabaseTest;
using datatest::PrintTo;

// One stored value and the text expected for it in each locale. The kind is expected as well,
// because it follows from what the driver reports for the declared type.
struct DisplayCase {
    std::string name;
    std::string declared; // the column's declared type
    std::string literal; // the stored value, as SQL
    FieldKind kind;
    QString english; // en_US
    QString russian; // ru_RU
    // One text serves both locales, as the placeholder is not translated; it is empty for the
    // kinds that have none.
    QString null; // the same column holding NULL
};

// Shares its name with the function under test, so calls to the function have to be written
// data::DisplayText.
class DisplayText : public DatabaseTest, public ::testing::WithParamInterface<DisplayCase> {
protected:
    void SetUp() override
    {
        const DisplayCase &c = GetParam();
        // The second INSERT gives no value and the column has no default, so row 0 holds the
        // literal and row 1 holds NULL. A fatal failure here makes GoogleTest skip the test's
        // body, which could otherwise read rows that do not exist.
        ASSERT_NO_FATAL_FAILURE(openOn("CREATE TABLE test (v " + c.declared
                                       + ");\nINSERT INTO test VALUES (" + c.literal
                                       + ");\nINSERT INTO test DEFAULT VALUES;\n"));
        ASSERT_EQ(m_query.FieldCount(), 1);
        ASSERT_EQ(m_query.RecordCount(), 2);
    }

    QString text(int row, const QLocale &locale) const
    {
        // The locale is passed in, so the machine's own settings play no part.
        return data::DisplayText(m_query.Fields()[0], m_query.Records(), row, 0, locale);
    }
};

TEST_P(DisplayText, ShowsTheValueInTheLocaleAndNullAsItsPlaceholder)
{
    // The text alone does not prove the kind: "1234567" is expected both of a LONG and of a SINGLE
    // holding 1234567.25.
    EXPECT_EQ(m_query.Fields()[0].Kind, GetParam().kind);
    EXPECT_EQ(text(0, QLocale("en_US")), GetParam().english);
    EXPECT_EQ(text(0, QLocale("ru_RU")), GetParam().russian);
    EXPECT_EQ(text(1, QLocale("en_US")), GetParam().null);
    EXPECT_EQ(text(1, QLocale("ru_RU")), GetParam().null);
}

// Both locales write these alike.
DisplayCase same(std::string name, std::string declared, std::string literal, FieldKind kind,
                 const QString &shown, const QString &null = QString())
{
    // Without a `null` argument the NULL cell is expected to be empty, since a null QString
    // compares equal to an empty one.
    return {std::move(name), std::move(declared), std::move(literal), kind, shown, shown, null};
}

// The values sit where a wrong C type would show. A BYTE of 255 read as signed would become -1,
// and 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992.
INSTANTIATE_TEST_SUITE_P(
    Integers, DisplayText,
    ::testing::Values(same("Byte", "BYTE", "255", FieldKind::Integer, "255"),
                      same("Short", "SHORT", "-32768", FieldKind::Integer, "-32768"),
                      // Whole numbers never take a group separator.
                      same("Long", "LONG", "1234567", FieldKind::Integer, "1234567"),
                      // Each kind's extremes keep their sign through the C type they come in.
                      same("LongMinimum", "LONG", "-2147483648", FieldKind::Integer, "-2147483648"),
                      same("LongMaximum", "LONG", "2147483647", FieldKind::Integer, "2147483647"),
                      same("BigIntMinimum", "BIGINT", "-9223372036854775808", FieldKind::Integer,
                           "-9223372036854775808"),
                      same("BigIntBeyondDoublePrecision", "BIGINT", "9007199254740993",
                           FieldKind::Integer, "9007199254740993")),
    CaseName());

// The words stay English in the Russian locale too.
INSTANTIATE_TEST_SUITE_P(Bits, DisplayText,
                         ::testing::Values(same("Yes", "YESNO", "1", FieldKind::Boolean, "True"),
                                           same("No", "YESNO", "0", FieldKind::Boolean, "False")),
                         CaseName());

// SINGLE is shown to 7 significant digits and DOUBLE to 15: 3.14159265 gives 3.141593, and
// 1234567.25 has no digit left for its fraction. The locale changes the decimal sign but adds no
// group separator. The third is written 1.0 / 3 because SQLite divides whole numbers without a
// remainder, and 1 / 3 would store 0.
INSTANTIATE_TEST_SUITE_P(
    Reals, DisplayText,
    ::testing::Values(DisplayCase {"SingleSevenDigits", "SINGLE", "3.14159265", FieldKind::Float,
                                   "3.141593", "3,141593", ""},
                      same("SingleLargeRounded", "SINGLE", "1234567.25", FieldKind::Float,
                           "1234567"),
                      DisplayCase {"DoubleFifteenDigits", "DOUBLE", "1.0 / 3", FieldKind::Double,
                                   "0.333333333333333", "0,333333333333333", ""},
                      DisplayCase {"DoubleNoGroupSeparator", "DOUBLE", "-1234567.5",
                                   FieldKind::Double, "-1234567.5", "-1234567,5", ""}),
    CaseName());

// The kind hangs on precision and scale together: with scale 4, precisions 10 and 19 give Currency
// but 18 gives Decimal, and so does precision 10 with scale 2. Currency shows two decimals, group
// separators and the locale's sign, with parentheses for a negative amount in en_US. Decimal shows
// only the digits it needs, so 1234.5 in a NUMERIC(10,2) is not padded to 1234.50. The Russian
// texts hold no-break spaces (U+00A0), which an ordinary blank would not match.
INSTANTIATE_TEST_SUITE_P(
    Numerics, DisplayText,
    ::testing::Values(DisplayCase {"Currency", "CURRENCY", "1234.5", FieldKind::Currency,
                                   "$1,234.50", "1\u00A0234,50\u00A0\u20BD", ""},
                      DisplayCase {"CurrencyNegative", "CURRENCY", "-5.25", FieldKind::Currency,
                                   "($5.25)", "-5,25\u00A0\u20BD", ""},
                      DisplayCase {"Decimal19Scale4", "DECIMAL(19,4)", "0.5", FieldKind::Currency,
                                   "$0.50", "0,50\u00A0\u20BD", ""},
                      DisplayCase {"Numeric10Scale4", "NUMERIC(10,4)", "7", FieldKind::Currency,
                                   "$7.00", "7,00\u00A0\u20BD", ""},
                      DisplayCase {"Numeric10Scale2", "NUMERIC(10,2)", "1234.5", FieldKind::Decimal,
                                   "1234.5", "1234,5", ""},
                      DisplayCase {"Numeric18Scale4", "NUMERIC(18,4)", "2.25", FieldKind::Decimal,
                                   "2.25", "2,25", ""}),
    CaseName());

// A DATETIME at exactly midnight shows the date alone, and one second later the time appears. A
// TIME column keeps its seconds even when they are zero.
INSTANTIATE_TEST_SUITE_P(
    DatesAndTimes, DisplayText,
    ::testing::Values(
        DisplayCase {"Date", "DATE", "'2024-03-05'", FieldKind::Date, "3/5/2024", "05.03.2024", ""},
        DisplayCase {"TimeAfternoon", "TIME", "'13:02:03'", FieldKind::Time, "1:02:03 PM",
                     "13:02:03", ""},
        DisplayCase {"TimeWholeMinute", "TIME", "'09:05:00'", FieldKind::Time, "9:05:00 AM",
                     "09:05:00", ""},
        DisplayCase {"TimestampAtMidnight", "DATETIME", "'2024-03-05 00:00:00'",
                     FieldKind::DateTime, "3/5/2024", "05.03.2024", ""},
        DisplayCase {"TimestampSecondPastMidnight", "DATETIME", "'2024-03-05 00:00:01'",
                     FieldKind::DateTime, "3/5/2024 12:00:01 AM", "05.03.2024 00:00:01", ""},
        DisplayCase {"Timestamp", "DATETIME", "'2024-12-31 23:59:58'", FieldKind::DateTime,
                     "12/31/2024 11:59:58 PM", "31.12.2024 23:59:58", ""}),
    CaseName());

// Fixed-length kinds lose the blanks at the end but keep those in front, so "  ab   " becomes "
// ab"; varying text keeps both. A CHAR of blanks only therefore looks the same as NULL. The GUID
// is stored in small letters and shown in capitals.
INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayText,
    ::testing::Values(
        same("VaryingKeepsBlanks", "TEXT(50)", "'  ab  '", FieldKind::String, "  ab  "),
        // The file's engine does not hold text to its declared length; what is stored shows.
        same("VaryingLongerThanDeclared", "TEXT(5)", "'abcdefgh'", FieldKind::String, "abcdefgh"),
        same("VaryingUnicode", "TEXT(50)", "'Привет, мир ✓'", FieldKind::String, "Привет, мир ✓"),
        same("FixedLosesTrailingBlanks", "CHAR(10)", "'  ab   '", FieldKind::FixedString, "  ab"),
        same("WideFixedLosesTrailingBlanks", "NCHAR(10)", "'жук  '", FieldKind::FixedString, "жук"),
        same("FixedAllBlanks", "CHAR(10)", "'   '", FieldKind::FixedString, ""),
        same("GuidBracedInCapitals", "GUID", "'{6f9619ff-8b86-d011-b42d-00c04fc964ff}'",
             FieldKind::Guid, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}")),
    CaseName());

// The stored content stays out of the text. Only letter case tells a value from NULL: capitals
// mean that there is a value, even an empty one, and mixed case means NULL.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, DisplayText,
    ::testing::Values(
        same("Memo", "LONGVARCHAR", "'never shown'", FieldKind::Memo, "(MEMO)", "(Memo)"),
        same("WideMemo", "MEMO", "'никогда'", FieldKind::WideMemo, "(WIDEMEMO)", "(WideMemo)"),
        same("EmptyMemoIsNotNull", "MEMO", "''", FieldKind::WideMemo, "(WIDEMEMO)", "(WideMemo)"),
        same("Blob", "OLEOBJECT", "x'00FF10'", FieldKind::Blob, "(BLOB)", "(Blob)"),
        same("Bytes", "BINARY(4)", "x'01020304'", FieldKind::Bytes, "(BYTES)", "(Bytes)"),
        same("VarBytes", "VARBINARY(8)", "x'0102'", FieldKind::VarBytes, "(VARBYTES)",
             "(VarBytes)")),
    CaseName());

// ---- The long time format -------------------------------------------------------------------

struct TimeFormatCase {
    std::string name;
    QString locale;
    // The pattern in Qt's own letters, where AP stands for the AM/PM mark.
    QString format;
};

class LongTimeFormat : public ::testing::TestWithParam<TimeFormatCase> { };

TEST_P(LongTimeFormat, KeepsSecondsAndDropsTheTimeZone)
{
    // The pattern is compared, not a formatted time, so a blank left behind where the zone stood
    // would fail the test.
    EXPECT_EQ(data::LongTimeFormat(QLocale(GetParam().locale)), GetParam().format);
}

// Removing the zone must take what surrounds it as well: no blank may stay in front of the Burmese
// hours, and no empty parentheses after the Catalan seconds.
INSTANTIATE_TEST_SUITE_P(Locales, LongTimeFormat,
                         ::testing::Values(TimeFormatCase {"English", "en_US", "h:mm:ss AP"},
                                           TimeFormatCase {"Russian", "ru_RU", "HH:mm:ss"},
                                           // The zone comes first in Burmese.
                                           TimeFormatCase {"Burmese", "my_MM", "HH:mm:ss"},
                                           // Catalan writes the zone in parentheses.
                                           TimeFormatCase {"Catalan", "ca_ES", "H:mm:ss"}),
                         CaseName());

// ---- The short date format ------------------------------------------------------------------

struct ShortDateCase {
    std::string name;
    QString locale;
    QString first; // 1899-12-30
    QString last; // 2099-12-31
};

class ShortDateFormat : public ::testing::TestWithParam<ShortDateCase> { };

// Two-digit years would show these two dates a century apart with the same year, "99".
TEST_P(ShortDateFormat, KeepsTheCentury)
{
    const QLocale locale(GetParam().locale);
    const QString format = data::ShortDateFormat(locale);
    // The format is applied by the locale it was made for, so month names such as the C locale's
    // "Dec" come out in that locale's language.
    EXPECT_EQ(locale.toString(QDate(1899, 12, 30), format), GetParam().first);
    EXPECT_EQ(locale.toString(QDate(2099, 12, 31), format), GetParam().last);
}

// Only the year has to be written in full; the order, the separators and the C locale's month name
// remain each locale's own. In the Bulgarian case the text after the year must not be taken for
// part of the pattern or cut off.
INSTANTIATE_TEST_SUITE_P(
    Locales, ShortDateFormat,
    ::testing::Values(ShortDateCase {"English", "en_US", "12/30/1899", "12/31/2099"},
                      ShortDateCase {"German", "de_DE", "30.12.1899", "31.12.2099"},
                      ShortDateCase {"Russian", "ru_RU", "30.12.1899", "31.12.2099"},
                      ShortDateCase {"C", "C", "30 Dec 1899", "31 Dec 2099"},
                      // The year is followed by quoted literal text, which stays.
                      ShortDateCase {"Bulgarian", "bg_BG", "30.12.1899 \u0433.",
                                     "31.12.2099 \u0433."}),
    CaseName());

} // namespace
