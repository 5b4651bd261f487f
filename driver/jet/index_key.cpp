#include "index_key.h"

#include "sort_order.h"
#include "text.h"

#include <algorithm>

namespace liteaccess::jet {

namespace {

// The index flags whose meaning is known: unique, ignore nulls, required, and one that every
// index of Jet 4 and later carries.
constexpr uint8_t knownIndexFlags = 0x01 | 0x02 | 0x08 | 0x80;
constexpr uint8_t ascendingFlag = 0x01;

// Each column's part of a key starts with a byte that tells a value from Null; descending
// columns use its complement so that their Nulls sort last.
constexpr char valueFlagAscending = char(0x7f);
constexpr char valueFlagDescending = char(0x80);
constexpr char nullFlagAscending = char(0x00);
constexpr char nullFlagDescending = char(0xff);
constexpr size_t binarySegment = 8;

// Text keys are made of the codes of the column's sort order (sort_order.h), from the
// UTF-16 units of the stored text.
std::string textKeyProblem(const ColumnDef &column)
{
    if (column.sortOrder == SortOrder::Unknown)
        return "The sort order of text column \"" + column.name
            + "\" is not one whose index keys this driver can build.";
    return {};
}

void appendText(const Format &format, const ColumnDef &column, const Bytes &data, bool ascending,
                std::string &out)
{
    std::u16string text;
    appendStoredUnits(format, column.codePage, data.data(), data.size(), text);
    if (!appendTextKey(column.sortOrder, text, ascending, out))
        unsupported("A value of text column \"" + column.name + "\" has a character that the "
                    + sortOrderName(column.sortOrder)
                    + " sort order cannot place, so its index key cannot be built.");
}

std::string columnProblem(const ColumnDef &column)
{
    // An attachment or multi-value column holds in its row the number its values are kept under
    // in their hidden table; its keys are made from that number as from a Long's.
    if (column.kind == ColumnKind::Complex)
        return {};
    if (!column.unsupported.empty())
        return column.unsupported;
    if (column.calculated())
        return "Keys of calculated column \"" + column.name + "\" are not built by this driver.";
    switch (column.kind) {
    case ColumnKind::Boolean:
    case ColumnKind::Byte:
    case ColumnKind::Integer:
    case ColumnKind::Long:
    case ColumnKind::BigInt:
    case ColumnKind::Currency:
    case ColumnKind::Single:
    case ColumnKind::Double:
    case ColumnKind::DateTime:
    case ColumnKind::Guid:
    case ColumnKind::Binary:
        return {};
    case ColumnKind::Text:
        return textKeyProblem(column);
    default:
        return "Keys of column \"" + column.name + "\", of type code "
            + std::to_string(unsigned(column.kind)) + ", are not built by this driver.";
    }
}

// The stored little-endian number in big-endian order, so that bytes compare as numbers do.
std::string bigEndian(const ColumnDef &column, const Bytes &data, size_t size)
{
    if (data.size() != size)
        corrupt("The file is damaged: a value of column \"" + column.name + "\" is "
                + std::to_string(data.size()) + " bytes long instead of " + std::to_string(size)
                + ".");
    std::string out(reinterpret_cast<const char *>(data.data()), size);
    std::reverse(out.begin(), out.end());
    return out;
}

void flip(std::string &bytes, size_t from = 0)
{
    for (size_t i = from; i < bytes.size(); ++i)
        bytes[i] = char(~uint8_t(bytes[i]));
}

// Bytes of any length in runs of eight, each run followed by 9 when more follow or by the
// count of its bytes when it is the last (padded with zeros); descending keys complement
// everything but the 9s.
void appendBinary(std::string_view value, bool ascending, std::string &out)
{
    size_t pos = 0;
    while (value.size() - pos > binarySegment) {
        std::string run(value.substr(pos, binarySegment));
        if (!ascending)
            flip(run);
        out += run;
        out.push_back(char(binarySegment + 1));
        pos += binarySegment;
    }
    if (pos == value.size())
        return;
    std::string run(value.substr(pos));
    const size_t length = run.size();
    run.resize(binarySegment, '\0');
    run.push_back(char(length));
    if (!ascending)
        flip(run);
    out += run;
}

// Appends a fixed-size value's bytes, each complemented when `inverted`.
void appendFixed(std::string value, bool inverted, std::string &out)
{
    if (inverted)
        flip(value);
    out += value;
}

void appendValue(const Format &format, const ColumnDef &column, const Bytes &data, bool ascending,
                 std::string &out)
{
    switch (column.kind) {
    case ColumnKind::Byte:
        appendFixed(bigEndian(column, data, 1), !ascending, out);
        break;
    case ColumnKind::Integer:
    case ColumnKind::Long:
    case ColumnKind::Complex:
    case ColumnKind::BigInt:
    case ColumnKind::Currency: {
        // Two's complement with the sign bit turned over sorts as unsigned bytes do.
        const size_t size = column.kind == ColumnKind::Integer                      ? 2
            : column.kind == ColumnKind::Long || column.kind == ColumnKind::Complex ? 4
                                                                                    : 8;
        std::string value = bigEndian(column, data, size);
        value[0] = char(uint8_t(value[0]) ^ 0x80);
        appendFixed(std::move(value), !ascending, out);
        break;
    }
    case ColumnKind::Single:
    case ColumnKind::Double:
    case ColumnKind::DateTime: {
        // Positive numbers sort by their bits once the sign is set; negative ones by their
        // complement.
        std::string value = bigEndian(column, data, column.kind == ColumnKind::Single ? 4 : 8);
        const bool negative = (uint8_t(value[0]) & 0x80) != 0;
        if (!negative)
            value[0] = char(uint8_t(value[0]) ^ 0x80);
        appendFixed(std::move(value), negative == ascending, out);
        break;
    }
    case ColumnKind::Guid: {
        // A GUID is stored with its first three groups little-endian; its key has them
        // big-endian.
        std::string value = bigEndian(column, data, 16);
        std::reverse(value.begin(), value.end());
        std::reverse(value.begin(), value.begin() + 4);
        std::reverse(value.begin() + 4, value.begin() + 6);
        std::reverse(value.begin() + 6, value.begin() + 8);
        appendBinary(value, ascending, out);
        break;
    }
    case ColumnKind::Binary:
        appendBinary(std::string_view(reinterpret_cast<const char *>(data.data()), data.size()),
                     ascending, out);
        break;
    case ColumnKind::Text:
        appendText(format, column, data, ascending, out);
        break;
    default:
        unsupported(columnProblem(column));
    }
}

} // namespace

std::string indexKeyProblem(const Format &, const TableDef &table, const IndexDef &index)
{
    if ((index.flags & ~knownIndexFlags) != 0)
        return "The index \"" + index.name + "\" has flags (" + std::to_string(index.flags)
            + ") this driver does not know.";
    if (index.columns.empty())
        return "The index \"" + index.name + "\" has no columns.";
    for (const IndexColumn &column : index.columns) {
        if ((column.flags & ~ascendingFlag) != 0)
            return "A column of the index \"" + index.name + "\" has flags ("
                + std::to_string(column.flags) + ") this driver does not know.";
        if (column.column >= table.columns.size())
            return "The index \"" + index.name + "\" names a column the table does not have.";
        std::string problem = columnProblem(table.columns[column.column]);
        if (!problem.empty())
            return problem;
    }
    return {};
}

std::string tableKeyProblem(const Format &format, const TableDef &table)
{
    for (const IndexDef &index : table.indexes) {
        const std::string problem = indexKeyProblem(format, table, index);
        if (!problem.empty())
            return "The index \"" + index.name + "\" cannot be kept up to date: " + problem;
    }
    return {};
}

char keyValueFlag(bool ascending)
{
    return ascending ? valueFlagAscending : valueFlagDescending;
}

void appendColumnKey(const Format &format, const ColumnDef &column, bool ascending,
                     const StoredField &field, std::string &key)
{
    if (column.kind == ColumnKind::Boolean) {
        // A Yes/No value is never Null: Yes sorts first in ascending order.
        key.push_back(ascending ? valueFlagAscending : valueFlagDescending);
        key.push_back(field.present == ascending ? char(0x00) : char(0xff));
        return;
    }
    if (!field.present) {
        key.push_back(ascending ? nullFlagAscending : nullFlagDescending);
        return;
    }
    key.push_back(ascending ? valueFlagAscending : valueFlagDescending);
    appendValue(format, column, field.data, ascending, key);
}

bool buildIndexKey(const Format &format, const TableDef &table, const IndexDef &index,
                   std::span<const StoredField> fields, std::string &key)
{
    // Rule 10: the key comes from the row's stored bytes, never from a converted value.
    if (const std::string problem = indexKeyProblem(format, table, index); !problem.empty())
        unsupported(problem);
    if (fields.size() < table.columns.size())
        throw std::invalid_argument("buildIndexKey needs one field per column.");
    key.clear();
    size_t nulls = 0;
    for (const IndexColumn &part : index.columns) {
        const ColumnDef &column = table.columns[part.column];
        const StoredField &field = fields[part.column];
        if (!field.present && column.kind != ColumnKind::Boolean)
            ++nulls;
        appendColumnKey(format, column, part.ascending, field, key);
    }
    return !(index.ignoreNulls() && nulls == index.columns.size());
}

} // namespace liteaccess::jet
