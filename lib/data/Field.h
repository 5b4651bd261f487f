#pragma once

#include "data/Odbc.h"

#include <QString>

namespace data {

// What kind of value a field holds, which decides how it is stored and shown.
enum class FieldKind {
    Boolean,
    Integer,
    Float, // single precision
    Double,
    Currency, // numeric or decimal with scale 4 and precision 19 or 10
    Decimal, // any other numeric or decimal, kept as the driver's text
    String,
    FixedString,
    Memo,
    WideMemo,
    Guid,
    Date,
    Time,
    DateTime,
    Blob,
    Bytes,
    VarBytes,
};

// One column of a query's result, as the driver describes it.
struct TField {
    QString FieldName;
    QString BaseTable;
    QString BaseColumn;
    SQLSMALLINT SqlType = SQL_UNKNOWN_TYPE;
    SQLULEN Size = 0; // characters, digits or bytes
    SQLSMALLINT Scale = 0;
    bool Nullable = true;
    bool Unsigned = false;
    bool AutoIncrement = false;
    FieldKind Kind = FieldKind::String;

    // Long text and long binary fields keep only whether they are NULL.
    bool IsLong() const;
    bool IsNumeric() const;
    // Varying or fixed-length text, as opposed to values of other kinds and long text.
    bool IsText() const;
    // A text field's display width in characters: its declared length. Fields of other kinds
    // are as wide as their widest usual values (WidestDisplayTexts) and give 0.
    int DisplayWidth() const;

    // The field for a described column.
    static TField FromDescription(const QString &name, SQLSMALLINT sqlType, SQLULEN size,
                                  SQLSMALLINT scale, bool nullable);
};

} // namespace data
