#pragma once

#include "data/Odbc.h"

#include <QByteArrayView>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace data {

// One stored value, 16 bytes: a number, a date/time structure, a GUID, or the place of its
// bytes in the buffer's byte store. What it holds follows from the field's kind.
union Value {
    std::int64_t integer;
    double real;
    SQL_TIMESTAMP_STRUCT timestamp;
    SQL_DATE_STRUCT date;
    SQL_TIME_STRUCT time;
    SQLGUID guid;
    struct {
        std::uint64_t offset;
        std::uint64_t length;
    } bytes;
};
static_assert(sizeof(Value) == 16);

// The fetched records of a query, kept compactly: one Value and one null flag per cell, row
// after row, and the bytes of text and binary values in one shared store. Reading any row
// costs the same wherever it lies.
class RecordBuffer {
public:
    void Reset(int columns);
    int RowCount() const { return m_rows; }
    int ColumnCount() const { return m_columns; }

    // Appends a row of NULLs and returns its index.
    int AppendRow();
    void RemoveRow(int row);

    void SetNull(int row, int column);
    void Set(int row, int column, const Value &value);
    void SetBytes(int row, int column, const void *data, std::size_t length);
    // Marks a long value as present without keeping it.
    void SetPresent(int row, int column);

    // Marks a stored value as cut short: it is not the whole value the database holds.
    void SetTruncated(int row, int column) { m_nulls[index(row, column)] = kTruncated; }
    // Marks a stored value as not the one the database holds, though whole: the driver had to
    // change it on the way out (a dropped fraction, a reformatted GUID, replaced bytes).
    void SetInexact(int row, int column)
    {
        if (m_nulls[index(row, column)] == kPresent)
            m_nulls[index(row, column)] = kInexact;
    }
    // Marks a value that could not be read: what the database holds there is unknown.
    void SetUnreadable(int row, int column) { m_nulls[index(row, column)] = kUnreadable; }

    bool IsNull(int row, int column) const { return m_nulls[index(row, column)] == kNull; }
    bool IsTruncated(int row, int column) const
    {
        return m_nulls[index(row, column)] == kTruncated;
    }
    // Whether the value differs from the stored one (cut short, changed, or not read at all):
    // such a value can never pick its record out.
    bool IsInexact(int row, int column) const { return m_nulls[index(row, column)] >= kTruncated; }
    bool IsUnreadable(int row, int column) const
    {
        return m_nulls[index(row, column)] == kUnreadable;
    }
    const Value &Get(int row, int column) const { return m_values[index(row, column)]; }
    QByteArrayView Bytes(int row, int column) const;
    // Text is stored as UTF-16.
    QStringView Text(int row, int column) const;

private:
    // The flag kept beside each value.
    static constexpr std::uint8_t kPresent = 0;
    static constexpr std::uint8_t kNull = 1;
    static constexpr std::uint8_t kTruncated = 2;
    static constexpr std::uint8_t kInexact = 3;
    static constexpr std::uint8_t kUnreadable = 4;

    std::size_t index(int row, int column) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns)
            + static_cast<std::size_t>(column);
    }

    int m_columns = 0;
    int m_rows = 0;
    std::vector<Value> m_values;
    std::vector<std::uint8_t> m_nulls; // kPresent, kNull, kTruncated, kInexact or kUnreadable
    std::vector<char> m_store;
};

} // namespace data
