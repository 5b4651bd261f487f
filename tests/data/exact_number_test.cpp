// Currency and other exact numerics: read from the driver's decimal text without a binary
// fraction on the way, and shown from that exact value in the user's locale.

#include "data_fixture.h"

#include "data/Decimal.h"
#include "data/DisplayText.h"

#include <QLocale>

namespace {

using datatest::CaseName;
using datatest::PrintTo;

// ---- Reading decimal text ---------------------------------------------------------------------

struct ParseCase {
    // CaseName turns this into the test's suffix, so within one suite it must be unique and hold
    // only ASCII letters, digits or underscores, as GoogleTest requires.
    std::string name;
    QByteArray text;
    // Checked for inexact cases too: the cut or clamped number, or 0 for text that is not a
    // number.
    std::int64_t value; // in ten-thousandths
    // False when the value differs from what the text says: non-zero digits were dropped, the
    // range was passed, or there was no number to read.
    bool exact;
};

class ParseScaledDecimal : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseScaledDecimal, ReadsTenThousandthsExactly)
{
    // Starts at a value no case expects, so the cases expecting 0 also prove that the function
    // writes its result when it returns false.
    std::int64_t value = -1;
    EXPECT_EQ(data::ParseScaledDecimal(GetParam().text, data::kCurrencyScale, value),
              GetParam().exact);
    EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseScaledDecimal,
    ::testing::Values(ParseCase {"Largest", "922337203685477.5807", INT64_MAX, true},
                      ParseCase {"Smallest", "-922337203685477.5808", INT64_MIN, true},
                      ParseCase {"FewerDecimals", " 1234.5 ", 12345000, true},
                      ParseCase {"WholeWithPlus", "+7", 70000, true},
                      ParseCase {"TrailingZerosPastTheScale", "2.500000", 25000, true},
                      ParseCase {"DigitsPastTheScaleGoTowardZero", "-1.00499", -10049, false},
                      ParseCase {"PastTheRangeIsHeldAtItsEnd", "922337203685477.5808", INT64_MAX,
                                 false},
                      ParseCase {"NotANumber", "12a", 0, false}, ParseCase {"Empty", "", 0, false}),
    CaseName());

// ---- Reading the numeric structure -----------------------------------------------------------

struct NumericCase {
    std::string name;
    bool negative;
    int scale; // the structure's own
    // The unscaled digits without their sign: the number meant is magnitude / 10^scale. One case
    // needs 2^100, which no 64-bit type holds; __extension__ keeps pedantic builds from warning
    // about the non-standard type.
    __extension__ unsigned __int128 magnitude;
    std::int64_t value; // in ten-thousandths
    bool exact;
};

class ScaledFromNumeric : public ::testing::TestWithParam<NumericCase> { };

// The same rules as the text: the structure's scale is honoured, digits past four go toward
// zero, and a value past the 64-bit range is held at its end.
TEST_P(ScaledFromNumeric, ReadsTenThousandthsExactly)
{
    const NumericCase &c = GetParam();
    SQL_NUMERIC_STRUCT numeric {};
    numeric.precision = 38;
    numeric.scale = static_cast<SQLSCHAR>(c.scale);
    // ODBC's sign byte is 1 for positive and 0 for negative.
    numeric.sign = c.negative ? 0 : 1;
    auto magnitude = c.magnitude;
    // ODBC keeps the magnitude least significant byte first, whatever the machine's byte order.
    // 12345 is 0x3039, so val starts 0x39, 0x30 and the remaining bytes become 0.
    for (SQLCHAR &byte : numeric.val) {
        byte = static_cast<SQLCHAR>(magnitude & 0xFF);
        magnitude >>= 8;
    }
    std::int64_t value = -1;
    EXPECT_EQ(data::ScaledFromNumeric(numeric, data::kCurrencyScale, value), c.exact);
    EXPECT_EQ(value, c.value);
}

// With scale 1, 12345 means 1234.5 and is scaled up to 12345000. Smallest has a magnitude one
// above INT64_MAX, which fits only because it is negative; the same magnitude without the sign is
// clamped. In the last case the input fits 64 bits easily, but multiplying by 10000 gives
// 9223372036854780000, just past INT64_MAX.
INSTANTIATE_TEST_SUITE_P(
    Structures, ScaledFromNumeric,
    ::testing::Values(
        NumericCase {"Largest", false, 4, 9223372036854775807u, INT64_MAX, true},
        NumericCase {"Smallest", true, 4, 9223372036854775808u, INT64_MIN, true},
        NumericCase {"FewerDecimals", false, 1, 12345, 12345000, true},
        NumericCase {"NegativeZero", true, 4, 0, 0, true},
        NumericCase {"TrailingZerosPastTheScale", false, 6, 2500000, 25000, true},
        NumericCase {"DigitsPastTheScaleGoTowardZero", true, 5, 100499, -10049, false},
        NumericCase {"PastTheRangeIsHeldAtItsEnd", false, 4, 9223372036854775808u, INT64_MAX,
                     false},
        NumericCase {"PastSixtyFourBitsIsHeldAtItsEnd", true, 4,
                     (__extension__(unsigned __int128) 1) << 100, INT64_MIN, false},
        NumericCase {"ScalingUpPastTheRange", false, 0, 922337203685478, INT64_MAX, false}),
    CaseName());

// ---- Showing currency ------------------------------------------------------------------------

struct CurrencyCase {
    std::string name;
    std::int64_t value; // in ten-thousandths
    QString english; // en_US
    QString german; // de_DE
    QString russian; // ru_RU
};

class CurrencyDisplay : public ::testing::TestWithParam<CurrencyCase> { };

TEST_P(CurrencyDisplay, RoundsTheExactValueHalfAwayFromZero)
{
    // A currency column as the driver describes it, holding the one value.
    const data::TField field = data::TField::FromDescription("v", SQL_NUMERIC, 19, 4, true);
    // The value below is stored as a count of ten-thousandths, which is right only for a field of
    // the Currency kind, so the test stops here otherwise.
    ASSERT_EQ(field.Kind, data::FieldKind::Currency);
    data::RecordBuffer records;
    records.Reset({data::ColumnStorage::Int64});
    data::Value value {};
    value.integer = GetParam().value;
    // The buffer was just reset, so the appended row is row 0, the one the lambda below reads.
    records.Set(records.AppendRow(), 0, value);

    const auto shown = [&](const char *locale) {
        return data::DisplayText(field, records, 0, 0, QLocale(QString::fromLatin1(locale)));
    };
    EXPECT_EQ(shown("en_US"), GetParam().english);
    EXPECT_EQ(shown("de_DE"), GetParam().german);
    EXPECT_EQ(shown("ru_RU"), GetParam().russian);
}

// Defined before euro and rouble, which are built from it: objects in one source file are
// initialised in the order of their definitions.
const QString nbsp(QChar(0x00A0));
const QString euro = nbsp + QChar(0x20AC);
const QString rouble = nbsp + QChar(0x20BD);

// The expected texts keep two of the four decimals. 25050 is 2.5050, a tie, and goes to 2.51,
// while 25049 stays at 2.50. 9999950 is 999.9950 and carries into a new digit group. -49 is
// -0.0049, which rounds to zero and must then lose its sign. INT64_MIN has no positive counterpart
// in 64 bits, so that case covers taking the magnitude of the lowest value.
INSTANTIATE_TEST_SUITE_P(
    Values, CurrencyDisplay,
    ::testing::Values(
        CurrencyCase {
            "Largest", INT64_MAX, "$922,337,203,685,477.58", "922.337.203.685.477,58" + euro,
            "922" + nbsp + "337" + nbsp + "203" + nbsp + "685" + nbsp + "477,58" + rouble},
        CurrencyCase {
            "Smallest", INT64_MIN, "($922,337,203,685,477.58)", "-922.337.203.685.477,58" + euro,
            "-922" + nbsp + "337" + nbsp + "203" + nbsp + "685" + nbsp + "477,58" + rouble},
        CurrencyCase {"HalfGoesUp", 25050, "$2.51", "2,51" + euro, "2,51" + rouble},
        CurrencyCase {"NegativeHalfGoesDown", -25050, "($2.51)", "-2,51" + euro, "-2,51" + rouble},
        CurrencyCase {"BelowHalfStays", 25049, "$2.50", "2,50" + euro, "2,50" + rouble},
        CurrencyCase {"HalfOfTheLastCentOfAThousand", 9999950, "$1,000.00", "1.000,00" + euro,
                      "1" + nbsp + "000,00" + rouble},
        CurrencyCase {"RoundsToZeroWithoutASign", -49, "$0.00", "0,00" + euro, "0,00" + rouble},
        CurrencyCase {"Zero", 0, "$0.00", "0,00" + euro, "0,00" + rouble}),
    CaseName());

// ---- Other exact numerics --------------------------------------------------------------------

struct GeneralCase {
    std::string name;
    // Goes to the formatter as text, so the ties below are decided on decimal digits.
    QByteArray text;
    QString english;
    QString german;
};

class GeneralDecimal : public ::testing::TestWithParam<GeneralCase> { };

TEST_P(GeneralDecimal, ShowsFifteenSignificantDigitsRoundedHalfAwayFromZero)
{
    EXPECT_EQ(data::GeneralDecimalText(GetParam().text, 15, QLocale("en_US")), GetParam().english);
    EXPECT_EQ(data::GeneralDecimalText(GetParam().text, 15, QLocale("de_DE")), GetParam().german);
}

// Digits count from the first non-zero one, so -0.1234567890123455 has sixteen and its final 5
// rounds the 5 before it up to 6. Sixteen nines carry all the way to 100000000000000. Trailing
// zeros and the sign of zero are dropped, no group separators appear, and text that is not a
// number comes back trimmed.
INSTANTIATE_TEST_SUITE_P(Texts, GeneralDecimal,
                         ::testing::Values(GeneralCase {"Short", "1234.5000", "1234.5", "1234,5"},
                                           GeneralCase {"SeventeenDigitsRoundUp",
                                                        "1234567890123.4565", "1234567890123.46",
                                                        "1234567890123,46"},
                                           GeneralCase {"HalfAwayFromZero", "-0.1234567890123455",
                                                        "-0.123456789012346", "-0,123456789012346"},
                                           GeneralCase {"CarryThroughNines", "99999999999999.99",
                                                        "100000000000000", "100000000000000"},
                                           GeneralCase {"Zero", "-0.000", "0", "0"},
                                           GeneralCase {"NotANumberAsItIs", " n/a ", "n/a", "n/a"}),
                         CaseName());

} // namespace
