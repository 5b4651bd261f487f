#pragma once

#include "data/CellBinding.h"
#include "data/Field.h"
#include "data/RecordBuffer.h"

#include <exception>
#include <vector>

namespace data {

// Moves rows from an executed statement into a record buffer, a block at a time. It binds
// row arrays where the driver offers them, and otherwise fetches row by row with SQLGetData.
class RowFetcher {
public:
    RowFetcher(SQLHSTMT stmt, const std::vector<TField> &fields, int blockSize);

    // Appends up to one block of rows; returns how many, 0 once the rows are exhausted.
    // A value or row that cannot be read is appended marked unreadable, and once the block is
    // stored the first such failure is thrown; the next call goes on after it. When the
    // cursor itself cannot go on, the rows read before stay appended and every later call
    // throws that failure again, because the rows behind it cannot be reached any more.
    int FetchBlock(RecordBuffer &buffer);

private:
    // How a block's values of a column go into the buffer when no row of it failed: as a run,
    // the bound elements being the cells as they are kept (Native), currency's numeric
    // structures (Numeric), only NULL or not (Presence), or text or binary values that go in
    // with their rows as they are appended (Bytes); or row by row, by what the bound C type
    // holds (None).
    enum class Run { None, Native, Numeric, Presence, Bytes };

    struct Column {
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLLEN elementSize = 0; // bytes per row in the bound array
        bool longValue = false; // only NULL or not is kept
        Run run = Run::None;
        std::vector<char> data;
        std::vector<SQLLEN> indicators;
        std::vector<SQLLEN> lengths; // a Bytes run's kept lengths, or SQL_NULL_DATA
    };

    void bindArrays();
    // Stores one value as the driver handed it out; one longer than its room is kept cut.
    void store(RecordBuffer &buffer, int row, int column, const char *element,
               SQLLEN indicator) const;
    // The bytes kept of a bound text or binary value: all of them, or as many whole
    // characters as its room held; `cut` tells which.
    SQLLEN keptLength(const Column &column, const char *element, SQLLEN indicator, bool &cut) const;
    // Keeps a text, binary or exact numeric value of `length` bytes; `cut` marks it as cut.
    void keep(RecordBuffer &buffer, int row, int column, const char *data, SQLLEN length,
              bool cut) const;
    int fetchArrays(RecordBuffer &buffer);
    // Appends the rows of a block without failed rows, their text and binary values with
    // them, and returns the first; values kept cut are marked so.
    int appendBlock(RecordBuffer &buffer, int rows);
    // Stores the block's values of a column other than text and binary ones, into the `rows`
    // rows from `firstRow` on: as a run, or one by one for Run::None.
    void storeRun(RecordBuffer &buffer, int firstRow, int column, int rows);
    // Marks the values of the rows just fetched that the driver warned were not returned as
    // stored.
    void markInexact(RecordBuffer &buffer, int firstRow, int rows) const;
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
    std::vector<std::int64_t> m_scaled; // a block of currency values, in ten-thousandths
    std::vector<RecordBuffer::ByteRun> m_byteRuns; // the bound text and binary arrays
    std::exception_ptr m_rowError; // the first unreadable value of the block being fetched
    std::exception_ptr m_failure; // the cursor cannot go on
};

} // namespace data
