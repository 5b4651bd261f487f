/*
 * Turns one buffered value into the text of a grid cell. DisplayText settles the special states
 * first, in a fixed order: unreadable, then NULL, then the kinds shown only as a placeholder. Only
 * a value that passes all three is read and formatted by its kind. The two format functions edit
 * the locale's own pattern instead of holding one, so the order of the parts and the separators
 * stay the user's. No state is kept between calls.
 */
#include "data/DisplayText.h"

#include "data/Decimal.h"

#include <QDate>
#include <QTime>

namespace data {

namespace {

// The placeholder of a field whose value is never shown, in mixed case: "Memo", "Blob"...
QString placeholderName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Memo:
        return QStringLiteral("Memo");
    case FieldKind::WideMemo:
        return QStringLiteral("WideMemo");
    case FieldKind::Blob:
        return QStringLiteral("Blob");
    case FieldKind::Bytes:
        return QStringLiteral("Bytes");
    case FieldKind::VarBytes:
        return QStringLiteral("VarBytes");
    default:
        // The empty name doubles as the sign, tested in DisplayText, that this kind shows its
        // value.
        return {};
    }
}

// The 'g' format counts significant digits and drops trailing zeros: with 7 digits, 1234567 stays
// whole without group separators, while 12345678 goes to exponent form. The option is set on a
// copy, so the caller's locale keeps its grouping.
QString generalNumber(double value, int digits, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', digits);
}

QString guidText(const SQLGUID &guid)
{
    QString text = QString::asprintf("{%08X-%04X-%04X-", static_cast<unsigned>(guid.Data1),
                                     guid.Data2, guid.Data3);
    for (int i = 0; i < 8; ++i) {
        // Data4 is a byte array printed in order, with the last hyphen after its second byte,
        // which completes the 8-4-4-4-12 grouping.
        if (i == 2)
            text += QLatin1Char('-');
        text += QString::asprintf("%02X", guid.Data4[i]);
    }
    return text + QLatin1Char('}');
}

QString timeText(int hour, int minute, int second, const QLocale &locale)
{
    return locale.toString(QTime(hour, minute, second), LongTimeFormat(locale));
}

} // namespace

QString LongTimeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Drop the time-zone part ("t", "tt", "tttt"), with the brackets and blanks around it.
    qsizetype zone = format.indexOf(QLatin1Char('t'));
    while (zone >= 0) {
        qsizetype end = zone;
        while (end < format.size() && format[end] == QLatin1Char('t'))
            ++end;
        // Brackets go only as a matching pair directly around the zone. "HH:mm:ss (t)" first
        // widens the cut to "(t)", then takes the blank before it, leaving "HH:mm:ss".
        qsizetype start = zone;
        if (start > 0 && end < format.size()
            && ((format[start - 1] == QLatin1Char('(') && format[end] == QLatin1Char(')'))
                || (format[start - 1] == QLatin1Char('[') && format[end] == QLatin1Char(']')))) {
            --start;
            ++end;
        }
        while (start > 0 && format[start - 1] == QLatin1Char(' '))
            --start;
        format.remove(start, end - start);
        // Each pass removes at least one "t", so searching again from the start must come to an
        // end.
        zone = format.indexOf(QLatin1Char('t'));
    }
    // A zone at the front leaves the blank that followed it, which the loop does not take.
    return format.trimmed();
}

QString ShortDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    bool quoted = false; // text in single quotes is literal
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] == QLatin1Char('\'')) {
            quoted = !quoted;
            ++i;
            continue;
        }
        // The whole run is measured so that "yy" can be told from "yyyy". In "M/d/yy" the run at
        // index 4 has length 2 and becomes "yyyy"; the run is then set to 4 so that the scan steps
        // over the inserted letters.
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == format[i])
            ++run;
        if (!quoted && format[i] == QLatin1Char('y') && run == 2) {
            format.insert(i, QStringLiteral("yy"));
            run = 4;
        }
        i += run;
    }
    return format;
}

QString DisplayText(const TField &field, const RecordBuffer &records, int row, int column,
                    const QLocale &locale)
{
    if (records.IsUnreadable(row, column))
        return QStringLiteral("#Error");
    const QString placeholder = placeholderName(field.Kind);
    if (records.IsNull(row, column))
        return placeholder.isEmpty() ? QString() : QStringLiteral("(%1)").arg(placeholder);
    if (!placeholder.isEmpty())
        return QStringLiteral("(%1)").arg(placeholder.toUpper());

    const Value value = records.Get(row, column);
    switch (field.Kind) {
    case FieldKind::String:
    case FieldKind::FixedString: {
        QString text = records.Text(row, column);
        if (records.IsTruncated(row, column)) // a value too long to keep whole says so
            return text + QChar(0x2026);
        // Only fixed-length text loses its trailing blanks: "AB   " shows as "AB", while varying
        // text keeps them.
        qsizetype length = text.size();
        while (field.Kind == FieldKind::FixedString && length > 0
               && text[length - 1] == QLatin1Char(' '))
            --length;
        text.truncate(length);
        return text;
    }
    case FieldKind::Boolean:
        return value.integer != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Integer:
        return QString::number(value.integer);
    case FieldKind::Float:
        // A single-precision 0.1 widened to double is about 0.10000000149. Seven digits show it as
        // 0.1, where fifteen would expose the tail.
        return generalNumber(value.real, 7, locale);
    case FieldKind::Double:
        return generalNumber(value.real, 15, locale);
    case FieldKind::Currency:
        return CurrencyText(value.integer, kCurrencyScale, locale);
    case FieldKind::Decimal:
        // The decimal is handed over as its stored bytes, not converted to a double first, which
        // could change its digits.
        return GeneralDecimalText(records.Bytes(row, column), 15, locale);
    case FieldKind::Guid:
        return guidText(value.guid);
    case FieldKind::Date:
        return locale.toString(QDate(value.date.year, value.date.month, value.date.day),
                               ShortDateFormat(locale));
    case FieldKind::Time:
        return timeText(value.time.hour, value.time.minute, value.time.second, locale);
    case FieldKind::DateTime: {
        const SQL_TIMESTAMP_STRUCT &stamp = value.timestamp;
        QString text
            = locale.toString(QDate(stamp.year, stamp.month, stamp.day), ShortDateFormat(locale));
        // The fraction counts here although it is not passed to timeText: half a second past
        // midnight still shows a time.
        const bool midnight
            = stamp.hour == 0 && stamp.minute == 0 && stamp.second == 0 && stamp.fraction == 0;
        if (!midnight)
            text += QLatin1Char(' ') + timeText(stamp.hour, stamp.minute, stamp.second, locale);
        return text;
    }
    default:
        return {};
    }
}

} // namespace data
