#include "jet_files.h"

#include "data_page.h"
#include "table_reader.h"
#include "usage_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace jettest {

using namespace liteaccess::jet;

std::filesystem::path fixture(const std::string &name)
{
    return std::filesystem::path(TV_JET_FILES) / name;
}

std::vector<uint8_t> readAll(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::filesystem::path &file, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::string capture(const std::string &command)
{
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return output;
}

std::string cellText(const Cell &cell)
{
    static const char hex[] = "0123456789ABCDEF";
    switch (cell.type) {
    case CellType::Null:
        return "<NULL>";
    case CellType::Boolean:
    case CellType::Integer:
        return std::to_string(cell.integer);
    case CellType::Currency:
        return currencyText(cell.integer);
    case CellType::Real: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", cell.real);
        return buffer;
    }
    case CellType::DateTime:
        return dateTimeText(cell.dateTime);
    case CellType::InvalidDate: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "<INVALID DATE %.17g>", cell.real);
        return buffer;
    }
    case CellType::Guid:
        return guidText(cell.guid);
    case CellType::Decimal:
        return decimalText(cell.decimal);
    case CellType::Text:
        return cell.bytes;
    case CellType::Binary: {
        std::string text;
        for (const char byte : cell.bytes) {
            text.push_back(hex[static_cast<uint8_t>(byte) >> 4]);
            text.push_back(hex[static_cast<uint8_t>(byte) & 0x0f]);
        }
        return text;
    }
    }
    return {};
}

std::vector<std::vector<std::string>> readRows(const Database &db, const std::string &table)
{
    const TableDef def = db.table(table);
    std::vector<Cell> cells(def.columns.size());
    TableReader reader(db.file(), def);
    std::vector<std::vector<std::string>> rows;
    while (reader.next(cells)) {
        std::vector<std::string> row;
        for (const Cell &cell : cells)
            row.push_back(cellText(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

void writeWithStoredBytes(const std::filesystem::path &copy, const std::string &name,
                          const std::string &table, const std::string &column, size_t row,
                          const void *value, size_t size)
{
    std::vector<uint8_t> bytes = readAll(fixture(name));
    const Database db(fixture(name).string());
    const TableDef def = db.table(table);
    const ColumnDef &target = def.columns.at(def.findColumn(column).value());
    ASSERT_TRUE(target.fixed());
    const Format &format = db.file().format();
    size_t live = 0;
    for (const uint32_t number : usedPages(db.file(), def.ownedPages)) {
        const Page held = db.file().page(number);
        const Bytes page = held.bytes();
        if (page.u8(0) != 1 || page.u32(4) != def.page)
            continue;
        for (uint16_t slot = 0; slot < data_page::rowCount(format, page); ++slot) {
            if (data_page::slotWord(format, page, slot)
                & (data_page::deletedFlag | data_page::overflowFlag))
                continue; // deleted or moved
            if (live++ != row)
                continue;
            const Bytes stored = data_page::row(format, page, slot);
            const size_t at = size_t(number) * page.size() + size_t(stored.data() - page.data())
                + format.rowCountSize + target.fixedOffset;
            ASSERT_LE(size, size_t(target.length));
            std::memcpy(bytes.data() + at, value, size);
            writeAll(copy, bytes);
            return;
        }
    }
    FAIL() << table << " has no row " << row;
}

} // namespace jettest
