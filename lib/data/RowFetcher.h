#pragma once

#include "data/Field.h"
#include "data/RecordBuffer.h"

#include <vector>

namespace data {

// How a field's cells are kept in a record buffer.
CellType CellTypeOf(const TField &field);
std::vector<CellType> CellTypesOf(const std::vector<TField> &fields);

// Moves rows from an executed statement into a record buffer, a block at a time. It binds
// row arrays where the driver offers them, and otherwise fetches row by row with SQLGetData.
class RowFetcher {
public:
    RowFetcher(SQLHSTMT stmt, const std::vector<TField> &fields, int blockSize);

    // Appends up to one block of rows; returns how many, 0 once the rows are exhausted.
    int FetchBlock(RecordBuffer &buffer);
    bool UsesRowArrays() const { return m_rowArrays; }

private:
    struct Column {
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLLEN elementSize = 0; // bytes per row in the bound array
        bool longValue = false; // only NULL or not is kept
        std::vector<char> data;
        std::vector<SQLLEN> indicators;
    };

    void bindArrays();
    // Stores one bound value; true when it did not fit its room and was kept cut.
    bool store(RecordBuffer &buffer, int row, int column, const char *element,
               SQLLEN indicator) const;
    // Keeps a text, binary or exact numeric value of `length` bytes; `cut` marks it as cut.
    void keep(RecordBuffer &buffer, int row, int column, const char *data, SQLLEN length,
              bool cut) const;
    void switchToRowByRow();
    int fetchArrays(RecordBuffer &buffer);
    int fetchRowByRow(RecordBuffer &buffer);
    void getData(RecordBuffer &buffer, int row, int column);

    SQLHSTMT m_stmt;
    const std::vector<TField> &m_fields;
    int m_blockSize;
    bool m_rowArrays = false;
    bool m_exhausted = false;
    std::vector<Column> m_columns;
    SQLULEN m_rowsFetched = 0;
    std::vector<SQLUSMALLINT> m_status;
};

} // namespace data
