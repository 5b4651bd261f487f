#pragma once

#include "data/Field.h"

#include <QLocale>
#include <QStringList>

namespace data {

// The display texts, in `locale`, of the widest values that a field of this kind usually
// holds: the integer kinds' extremes, negative reals in exponent form, the largest and the
// smallest currency amounts of the field's precision with the locale's symbol, grouping and
// sign, negative decimals of every magnitude the field's precision and scale allow, a date in
// every month, 12-hour times before and after noon, full timestamps, GUIDs of every hex digit,
// "True" and "False", and the placeholders. A column as wide as the widest of them shows every
// usual value whole. Text fields give none: their width is their declared length.
QStringList WidestDisplayTexts(const TField &field, const QLocale &locale);

} // namespace data
