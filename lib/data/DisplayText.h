#pragma once

#include "data/Field.h"
#include "data/RecordBuffer.h"

#include <QLocale>
#include <QString>

namespace data {

// The text a grid cell shows for one stored value, in the user's locale: numbers in the
// general format, currency in the locale's currency format, dates in the short date format,
// times in the long time format (with seconds, without a time zone), and placeholders such
// as "(MEMO)" for values that are never shown. NULL shows as an empty cell, except that the
// placeholders are then written in mixed case: "(Memo)". A value that could not be read shows
// as "#Error".
QString DisplayText(const TField &field, const RecordBuffer &records, int row, int column,
                    const QLocale &locale);

// The locale's long time format without its time-zone part.
QString LongTimeFormat(const QLocale &locale);

// The locale's short date format with the year in four digits, so that no date loses its
// century ("3/5/2024", not "3/5/24").
QString ShortDateFormat(const QLocale &locale);

} // namespace data
