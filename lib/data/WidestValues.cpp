#include "data/WidestValues.h"

#include "data/CellBinding.h"
#include "data/DisplayText.h"
#include "data/RecordBuffer.h"

#include <cstdint>
#include <limits>
#include <string>

namespace data {

namespace {

// A one-column record buffer of sample values, each shown as the grid shows a cell.
class Samples {
public:
    explicit Samples(const TField &field) { m_records.Reset({ColumnStorageOf(field)}); }

    void Add(const Value &value) { m_records.Set(m_records.AppendRow(), 0, value); }
    void AddInteger(std::int64_t number)
    {
        Value value {};
        value.integer = number;
        Add(value);
    }
    void AddReal(double number)
    {
        Value value {};
        value.real = number;
        Add(value);
    }
    // A decimal number as the driver's text, which the fetch keeps as it is.
    void AddDecimal(const std::string &text)
    {
        m_records.SetBytes(m_records.AppendRow(), 0, text.data(), text.size());
    }
    void AddPresentAndNull()
    {
        const int row = m_records.AppendRow();
        if (m_records.Type(0) == ColumnStorage::Presence)
            m_records.SetPresent(row, 0);
        else
            m_records.SetBytes(row, 0, nullptr, 0);
        m_records.AppendRow(); // a new row is NULL
    }

    QStringList Texts(const TField &field, const QLocale &locale) const
    {
        QStringList texts;
        for (int row = 0; row < m_records.RowCount(); ++row)
            texts << DisplayText(field, m_records, row, 0, locale);
        return texts;
    }

private:
    RecordBuffer m_records;
};

template <class T> void addExtremes(Samples &samples)
{
    samples.AddInteger(static_cast<std::int64_t>(std::numeric_limits<T>::min()));
    samples.AddInteger(static_cast<std::int64_t>(std::numeric_limits<T>::max()));
}

void addIntegers(Samples &samples, const TField &field)
{
    switch (field.SqlType) {
    case SQL_TINYINT:
        return field.Unsigned ? addExtremes<std::uint8_t>(samples)
                              : addExtremes<std::int8_t>(samples);
    case SQL_SMALLINT:
        return field.Unsigned ? addExtremes<std::uint16_t>(samples)
                              : addExtremes<std::int16_t>(samples);
    case SQL_INTEGER:
        return field.Unsigned ? addExtremes<std::uint32_t>(samples)
                              : addExtremes<std::int32_t>(samples);
    default:
        return addExtremes<std::int64_t>(samples);
    }
}

// The largest and the smallest amount a currency field holds, kept as the fetch keeps currency:
// a whole number of ten-thousandths. Its precision counts the digits, four of them decimals,
// and the 64-bit number bounds them: Access's Currency, of precision 19, runs from
// -922,337,203,685,477.5808 to 922,337,203,685,477.5807.
void addCurrencyExtremes(Samples &samples, const TField &field)
{
    std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    if (field.Size < 19) {
        largest = 1;
        for (SQLULEN digit = 0; digit < field.Size; ++digit)
            largest *= 10;
        --largest;
    }
    samples.AddInteger(largest);
    samples.AddInteger(largest == std::numeric_limits<std::int64_t>::max()
                           ? std::numeric_limits<std::int64_t>::min()
                           : -largest);
}

// `digits` nines, with the last `scale` of them after the decimal point, negative.
std::string negativeNines(int digits, int scale)
{
    std::string text = "-" + std::string(static_cast<size_t>(digits - scale), '9');
    if (scale > 0)
        text += "." + std::string(static_cast<size_t>(scale), '9');
    return text;
}

// Negative decimals of the field's precision and scale that take the most room in the general
// format: all nines, which may round up to one digit more, and for each place the first digit
// can take, every digit the field holds from there on, none of them zero, so that neither the
// rounding to 15 digits nor the exponent form of large and small numbers shortens them.
void addDecimals(Samples &samples, const TField &field)
{
    const int digits = static_cast<int>(qBound<SQLULEN>(1, field.Size, 38));
    const int scale = qBound(0, int(field.Scale), digits);
    samples.AddDecimal(negativeNines(digits, scale));
    // `first` is the place of the first digit: 0 for units, -1 for tenths.
    for (int first = digits - scale - 1; first >= -scale; --first) {
        std::string text = "-";
        if (first < 0)
            text += "0." + std::string(static_cast<size_t>(-first - 1), '0');
        for (int place = first; place >= -scale; --place) {
            text += static_cast<char>('1' + (first - place) % 9);
            if (place == 0 && scale > 0)
                text += '.';
        }
        samples.AddDecimal(text);
    }
}

void addDatesAndTimes(Samples &samples, FieldKind kind)
{
    // Hours that take two digits on a 12-hour clock, before and after noon; two-digit days
    // and months, in every month for formats that name it.
    const SQLUSMALLINT hours[] = {10, 23};
    Value value {};
    if (kind == FieldKind::Time) {
        for (const SQLUSMALLINT hour : hours) {
            value.time = {hour, 58, 59};
            samples.Add(value);
        }
        return;
    }
    for (SQLUSMALLINT month = 1; month <= 12; ++month) {
        if (kind == FieldKind::Date) {
            value.date = {2024, month, 28};
            samples.Add(value);
            continue;
        }
        for (const SQLUSMALLINT hour : hours) {
            value.timestamp = {2024, month, 28, hour, 58, 59, 0};
            samples.Add(value);
        }
    }
}

} // namespace

QStringList WidestDisplayTexts(const TField &field, const QLocale &locale)
{
    Samples samples(field);
    switch (field.Kind) {
    case FieldKind::String:
    case FieldKind::FixedString:
        return {};
    case FieldKind::Boolean:
        samples.AddInteger(1);
        samples.AddInteger(0);
        break;
    case FieldKind::Integer:
        addIntegers(samples, field);
        break;
    case FieldKind::Float:
    case FieldKind::Double:
        // Negative, with every significant digit, in exponent form (two- and three-digit
        // exponents) and as a small fraction written out.
        for (const double value :
             {-1.23456789012345e-10, -1.23456789012345e-100, -1.23456789012345e+100,
              -0.000123456789012345, -123456789012345.0})
            samples.AddReal(value);
        break;
    case FieldKind::Currency:
        addCurrencyExtremes(samples, field);
        break;
    case FieldKind::Decimal:
        addDecimals(samples, field);
        break;
    case FieldKind::Guid:
        for (int digit = 0; digit < 16; ++digit) {
            Value value {};
            const auto nibbles = static_cast<std::uint32_t>(digit) * 0x11111111u;
            value.guid.Data1 = static_cast<decltype(value.guid.Data1)>(nibbles);
            value.guid.Data2 = value.guid.Data3 = static_cast<decltype(value.guid.Data2)>(nibbles);
            for (auto &byte : value.guid.Data4)
                byte = static_cast<std::uint8_t>(nibbles);
            samples.Add(value);
        }
        break;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        addDatesAndTimes(samples, field.Kind);
        break;
    case FieldKind::Memo:
    case FieldKind::WideMemo:
    case FieldKind::Blob:
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
        samples.AddPresentAndNull();
        break;
    }
    return samples.Texts(field, locale);
}

} // namespace data
