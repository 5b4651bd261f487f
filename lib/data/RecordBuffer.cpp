#include "data/RecordBuffer.h"

#include <cstring>

namespace data {

void RecordBuffer::Reset(int columns)
{
    m_columns = columns;
    m_rows = 0;
    m_values.clear();
    m_nulls.clear();
    m_store.clear();
}

int RecordBuffer::AppendRow()
{
    const auto cells = static_cast<std::size_t>(m_columns);
    m_values.resize(m_values.size() + cells, Value {});
    m_nulls.resize(m_nulls.size() + cells, kNull);
    return m_rows++;
}

void RecordBuffer::RemoveRow(int row)
{
    const auto first = static_cast<std::ptrdiff_t>(index(row, 0));
    const auto cells = static_cast<std::ptrdiff_t>(m_columns);
    m_values.erase(m_values.begin() + first, m_values.begin() + first + cells);
    m_nulls.erase(m_nulls.begin() + first, m_nulls.begin() + first + cells);
    --m_rows; // the row's bytes stay in the store, unreferenced
}

void RecordBuffer::SetNull(int row, int column)
{
    m_nulls[index(row, column)] = kNull;
}

void RecordBuffer::Set(int row, int column, const Value &value)
{
    m_values[index(row, column)] = value;
    m_nulls[index(row, column)] = kPresent;
}

void RecordBuffer::SetBytes(int row, int column, const void *data, std::size_t length)
{
    if (m_store.size() % 2 != 0)
        m_store.push_back(0); // text is read back as UTF-16, which wants even offsets
    Value value {};
    value.bytes.offset = m_store.size();
    value.bytes.length = length;
    m_store.insert(m_store.end(), static_cast<const char *>(data),
                   static_cast<const char *>(data) + length);
    Set(row, column, value);
}

void RecordBuffer::SetPresent(int row, int column)
{
    Set(row, column, Value {});
}

QByteArrayView RecordBuffer::Bytes(int row, int column) const
{
    const Value &value = Get(row, column);
    if (IsNull(row, column) || value.bytes.length == 0)
        return {};
    return QByteArrayView(m_store.data() + value.bytes.offset,
                          static_cast<qsizetype>(value.bytes.length));
}

QStringView RecordBuffer::Text(int row, int column) const
{
    const QByteArrayView bytes = Bytes(row, column);
    return QStringView(reinterpret_cast<const QChar *>(bytes.data()),
                       bytes.size() / static_cast<qsizetype>(sizeof(QChar)));
}

} // namespace data
