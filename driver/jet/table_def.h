#pragma once

#include "page_file.h"
#include "sort_order.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace liteaccess::jet {

// The column kinds of the file format, by their type codes.
enum class ColumnKind : uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0a,
    Ole = 0x0b,
    Memo = 0x0c,
    Guid = 0x0f,
    Numeric = 0x10,
    Complex = 0x12, // attachments and multi-valued fields, held in hidden tables
    BigInt = 0x13,
    ExtDateTime = 0x14,
};

struct ColumnDef {
    std::string name;
    ColumnKind kind = ColumnKind::Text;
    uint16_t number = 0; // the column's number in rows (counts dropped columns too)
    uint16_t varIndex = 0; // its place in a row's variable-length offset table
    // Its place in the table's defined order, the order Access lists the columns in (a column
    // inserted in Design view gets the next number but an earlier place).
    uint16_t position = 0;
    uint16_t fixedOffset = 0; // its place among a row's fixed-length data
    uint16_t length = 0; // stored size in bytes (text: bytes, not characters)
    uint8_t precision = 0;
    uint8_t scale = 0;
    uint8_t flags = 0;
    uint8_t extFlags = 0;
    uint16_t codePage = 0; // Jet 3 text only
    // Complex columns only: the number under which the catalogue of complex columns
    // (MSysComplexColumns) says where the column's values are kept.
    uint32_t complexId = 0;
    SortOrder sortOrder = SortOrder::Unknown; // Text and Memo: the order of its index keys
    // Set for the columns of the primary key, which never hold Null. (Access keeps the
    // "Required" setting of other columns in its property blobs, which are not read.)
    bool inPrimaryKey = false;
    // Why the values of this column are not read; empty when they are.
    std::string unsupported;
    // For a calculated column, the kind of value its expression yields, as the table's
    // properties record it; none when they do not.
    std::optional<ColumnKind> resultKind;

    bool fixed() const { return (flags & 0x01) != 0; }
    bool nullable() const { return !inPrimaryKey; }
    bool autoNumber() const { return (flags & 0x04) != 0; }
    bool autoGuid() const { return (flags & 0x40) != 0; }
    bool calculated() const { return (extFlags & 0xc0) != 0; }
    // The kind of the values the column holds: a calculated column's result kind when it is
    // recorded, else the column's own kind.
    ColumnKind valueKind() const { return calculated() && resultKind ? *resultKind : kind; }
    // Text length in characters, as the user defined it.
    uint16_t characters(const Format &format) const
    {
        return format.jet3 ? length : uint16_t(length / 2);
    }
};

struct IndexColumn {
    size_t column = 0; // position in TableDef::columns
    bool ascending = true;
    uint8_t flags = 0x01; // as stored; 0x01 is ascending, no other bit is known
};

struct IndexDef {
    std::string name;
    std::vector<IndexColumn> columns; // in key order
    uint32_t rootPage = 0;
    uint8_t flags = 0; // of the physical index: 0x01 unique, 0x02 ignore nulls, 0x08 required
    uint8_t indexType = 0; // 1 primary key, 2 foreign key (relationship), 0 other
    uint32_t physical = 0; // the physical index that holds its entries
    uint32_t number = 0; // the logical index's number, by which relationships name it
    // For a foreign key: 1 when this table is the relationship's primary (referenced) side; the
    // other table's definition page and the number of its index of the relationship; and
    // whether deleting a referenced row deletes the rows referring to it, or sets their
    // references to Null.
    uint8_t relatedTableType = 0;
    uint32_t relatedTablePage = 0;
    uint32_t relatedIndex = 0;
    bool cascadeDeletes = false;
    bool cascadeNulls = false;

    bool primaryKey() const { return indexType == 1; }
    bool foreignKey() const { return indexType == 2; }
    // An enforced relationship's half on the table whose rows the other table refers to.
    bool referencedSide() const { return foreignKey() && relatedTableType == 1; }
    bool unique() const { return primaryKey() || (flags & 0x01) != 0; }
    bool ignoreNulls() const { return (flags & 0x02) != 0; }
};

struct TableDef {
    uint32_t page = 0; // the first page of the definition
    uint32_t rowCount = 0;
    uint8_t tableType = 0;
    uint16_t maxColumns = 0;
    uint16_t varColumns = 0;
    uint32_t ownedPages = 0; // row pointer to the usage map of the table's data pages
    std::vector<ColumnDef> columns; // in defined order (see position), dropped columns absent
    std::vector<IndexDef> indexes; // logical indexes, in stored order

    const IndexDef *primaryKey() const;
    // The column of that name, matched without regard to case as Access does (sameName).
    std::optional<size_t> findColumn(std::string_view name) const;
};

// Reads the table definition starting at `page`, following its continuation pages, with the
// result type codes of its calculated columns by column name (see calculatedResultTypes).
// Throws a Corrupt JetError for a definition that does not fit its pages or loops.
TableDef readTableDef(const PageFile &file, uint32_t page,
                      const std::map<std::string, uint8_t> &resultTypes = {});

} // namespace liteaccess::jet
