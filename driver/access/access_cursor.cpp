// The Access module's cursors: a scan of a table along one of its indexes or through every
// row, with the conditions the module checks itself, and its values as SQLite's.

#include "access/access_tables.h"

#include "access/exact_match.h"
#include "access/scan_plan.h"

#include "jet/database.h"
#include "jet/index_range.h"
#include "jet/index_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace liteaccess::access::detail {

namespace {

using jet::ValueType;

} // namespace

int open(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    auto *cursor = new (std::nothrow) Cursor;
    if (!cursor)
        return SQLITE_NOMEM;
    *out = &cursor->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor *cursor)
{
    delete &cursorOf(cursor);
    return SQLITE_OK;
}

// Moves to the next row that passes the module's own checks.
static void advance(Cursor &cursor)
{
    for (;;) {
        if (cursor.entries) {
            if (!cursor.entries->next(cursor.current))
                break;
            try {
                cursor.fetcher->read(cursor.current, cursor.cells);
            } catch (const jet::JetError &error) {
                // Another program deleted the row since its leaf was read: pass it by.
                if (error.kind() == jet::ErrorKind::Corrupt && !cursor.entries->stillHoldsLast())
                    continue;
                throw;
            }
        } else {
            if (!cursor.reader->next(cursor.cells))
                break;
            cursor.current = cursor.reader->current();
        }
        bool match = true;
        for (const auto &[column, value] : cursor.checks) {
            if (!sameValue(cursor.cells[column], value)) {
                match = false;
                break;
            }
        }
        if (match) {
            cursor.eof = false;
            return;
        }
    }
    cursor.eof = true;
}

int filter(sqlite3_vtab_cursor *base, int, const char *encoded, int argc, sqlite3_value **argv)
{
    Cursor &cursor = cursorOf(base);
    const Table &table = tableOf(base->pVtab);
    return guarded(base->pVtab, [&] {
        const std::optional<ScanPlan> plan = ScanPlan::decode(encoded);
        if (!plan || plan->conditions.size() != size_t(argc))
            return SQLITE_INTERNAL;
        cursor.clearChecks();
        cursor.reader.reset();
        cursor.entries.reset();
        cursor.fetcher.reset();
        cursor.def = table.def;
        cursor.cells.assign(cursor.def->columns.size(), {});
        std::vector<jet::KeyCondition> keys;
        for (int i = 0; i < argc; ++i) {
            const ScanPlan::Condition &condition = plan->conditions[size_t(i)];
            // A blob, which the index code does not take, is passed over: the range then holds
            // more rows, which SQLite's checks sort out.
            if (condition.key && sqlite3_value_type(argv[i]) != SQLITE_BLOB)
                keys.push_back({condition.column, condition.op, keyValue(argv[i])});
            if (!condition.exact)
                continue;
            sqlite3_value *value = sqlite3_value_dup(argv[i]);
            if (!value)
                return SQLITE_NOMEM;
            cursor.checks.emplace_back(condition.column, value);
        }
        const jet::PageFile &file = table.module->database().file();
        std::optional<jet::KeyRange> range;
        const jet::IndexDef *index = nullptr;
        if (plan->index >= 0) {
            const auto indexes = jet::physicalIndexes(*cursor.def);
            if (size_t(plan->index) >= indexes.size())
                return SQLITE_INTERNAL;
            index = indexes[size_t(plan->index)];
            range = jet::indexRange(file.format(), *cursor.def, *index, keys);
        }
        if (range && range->empty()) {
            cursor.eof = true;
            return SQLITE_OK;
        }
        // Only the columns the statement reads are decoded: a count or a few columns of a
        // wide table skip the rest of every row.
        std::vector<bool> wanted(cursor.def->columns.size(), false);
        for (size_t i = 0; i < table.readable.size(); ++i)
            wanted[table.readable[i]] = (plan->columnsUsed >> std::min<size_t>(i, 63)) & 1u;
        if (range) {
            cursor.entries = std::make_unique<jet::IndexScan>(file, *cursor.def, *index, *range);
            cursor.fetcher = std::make_unique<jet::RowFetcher>(file, *cursor.def);
            cursor.fetcher->decodeOnly(std::move(wanted));
        } else {
            cursor.reader = std::make_unique<jet::TableReader>(file, *cursor.def);
            cursor.reader->decodeOnly(std::move(wanted));
        }
        advance(cursor);
        return SQLITE_OK;
    });
}

int next(sqlite3_vtab_cursor *base)
{
    return guarded(base->pVtab, [&] {
        advance(cursorOf(base));
        return SQLITE_OK;
    });
}

int eof(sqlite3_vtab_cursor *base)
{
    return cursorOf(base).eof;
}

// A decimal as a number when its text survives the trip through a double, so that it
// computes and sorts as a number; else as its exact text.
static void resultDecimal(sqlite3_context *context, const std::string &text)
{
    const double value = std::strtod(text.c_str(), nullptr);
    char back[40];
    std::snprintf(back, sizeof back, "%.*f", int(text.size() - text.find('.') - 1), value);
    if (text.find('.') == std::string::npos)
        std::snprintf(back, sizeof back, "%.0f", value);
    if (text == back)
        sqlite3_result_double(context, value);
    else
        sqlite3_result_text(context, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

int column(sqlite3_vtab_cursor *base, sqlite3_context *context, int number)
{
    Cursor &cursor = cursorOf(base);
    const Table &table = tableOf(base->pVtab);
    const size_t index = table.readable[size_t(number)];
    const jet::Value &cell = cursor.cells[index];
    switch (cell.type) {
    case ValueType::Null:
        sqlite3_result_null(context);
        break;
    case ValueType::Boolean:
        sqlite3_result_int(context, cell.integer ? -1 : 0); // Access's True is -1
        break;
    case ValueType::Integer:
        sqlite3_result_int64(context, cell.integer);
        break;
    case ValueType::Currency:
        sqlite3_result_double(context, double(cell.integer) / 10000.0);
        break;
    case ValueType::Real:
        sqlite3_result_double(context, cell.real);
        break;
    case ValueType::DateTime:
        cursor.text = jet::dateTimeText(cell.dateTime);
        sqlite3_result_text(context, cursor.text.data(), int(cursor.text.size()), SQLITE_TRANSIENT);
        break;
    case ValueType::InvalidDate: {
        const std::string message = "Column '" + cursor.def->columns[index].name
            + "' holds a date that cannot be shown as a date.";
        sqlite3_result_error(context, message.c_str(), -1);
        break;
    }
    case ValueType::Guid:
        cursor.text = jet::guidText(cell.guid);
        sqlite3_result_text(context, cursor.text.data(), int(cursor.text.size()), SQLITE_TRANSIENT);
        break;
    case ValueType::Decimal:
        resultDecimal(context, jet::decimalText(cell.decimal));
        break;
    case ValueType::Text:
        sqlite3_result_text64(context, cell.bytes.data(), cell.bytes.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8);
        break;
    case ValueType::Binary:
        sqlite3_result_blob64(context, cell.bytes.data(), cell.bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    return SQLITE_OK;
}

// A row's place in the file as SQLite's rowid: its data page and its slot there.
static sqlite3_int64 rowidOf(const jet::RowId &row)
{
    return sqlite3_int64(row.page) << 16 | row.slot;
}

jet::RowId rowOf(sqlite3_int64 rowid)
{
    return {uint32_t(rowid >> 16), uint16_t(rowid & 0xFFFF)};
}

int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out)
{
    *out = rowidOf(cursorOf(base).current);
    return SQLITE_OK;
}

} // namespace liteaccess::access::detail
