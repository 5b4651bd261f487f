// The record buffer: values, NULL flags and stored bytes stay with their rows when a row is
// removed, and text reads back whole wherever its bytes start in the shared store.

#include "data_fixture.h"

#include "data/RecordBuffer.h"

#include <QByteArray>

namespace {

using datatest::PrintTo;
using data::CellType;
using data::RecordBuffer;
using data::Value;

enum Column { Number, Label, Raw };

// Stores text as the fetcher does: UTF-8, without a terminator.
void setText(RecordBuffer &buffer, int row, int column, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    buffer.SetBytes(row, column, utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

Value integer(std::int64_t number)
{
    Value value {};
    value.integer = number;
    return value;
}

// A row's three cells as one line, with "NULL" for NULL cells.
std::string describe(const RecordBuffer &buffer, int row)
{
    const auto cell = [&](int column, const QString &text) {
        return buffer.IsNull(row, column) ? QStringLiteral("NULL") : text;
    };
    return QStringLiteral("%1|%2|%3")
        .arg(cell(Number, QString::number(buffer.Get(row, Number).integer)),
             cell(Label, buffer.Text(row, Label)),
             cell(Raw, QString::fromLatin1(buffer.Bytes(row, Raw).toByteArray().toHex())))
        .toStdString();
}

// Five rows of mixed values: odd-length binary values before text, a NULL in each column, and
// an empty text that is not NULL.
class FilledBuffer : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_buffer.Reset({CellType::Int32, CellType::Text, CellType::Bytes});
        const QString labels[] = {"zero", "один", "", "three ✓", "four"};
        const QByteArray raws[] = {"\x01", "\x02\x03\x04", "\xff", "", "\x05\x06\x07\x08\x09"};
        for (int row = 0; row < 5; ++row) {
            ASSERT_EQ(m_buffer.AppendRow(), row);
            if (row != 3)
                m_buffer.SetBytes(row, Raw, raws[row].constData(),
                                  static_cast<std::size_t>(raws[row].size()));
            if (row != 1)
                setText(m_buffer, row, Label, labels[row]);
            if (row != 4)
                m_buffer.Set(row, Number, integer(100 + row));
        }
    }

    RecordBuffer m_buffer;
};

TEST_F(FilledBuffer, ValuesReadBackAsStored)
{
    EXPECT_EQ(m_buffer.RowCount(), 5);
    EXPECT_EQ(m_buffer.ColumnCount(), 3);
    EXPECT_EQ(describe(m_buffer, 0), "100|zero|01");
    EXPECT_EQ(describe(m_buffer, 1), "101|NULL|020304");
    EXPECT_EQ(describe(m_buffer, 2), "102||ff");
    EXPECT_FALSE(m_buffer.IsNull(2, Label)) << "empty text is not NULL";
    EXPECT_EQ(describe(m_buffer, 3), "103|three ✓|NULL");
    EXPECT_EQ(describe(m_buffer, 4), "NULL|four|0506070809");
}

struct RemoveCase {
    std::string name;
    int removed;
    std::vector<std::string> remaining;
};

class RemoveRow : public FilledBuffer, public ::testing::WithParamInterface<RemoveCase> { };

TEST_P(RemoveRow, KeepsTheOtherRowsIntact)
{
    m_buffer.RemoveRow(GetParam().removed);
    ASSERT_EQ(m_buffer.RowCount(), static_cast<int>(GetParam().remaining.size()));
    for (int row = 0; row < m_buffer.RowCount(); ++row)
        EXPECT_EQ(describe(m_buffer, row), GetParam().remaining[static_cast<size_t>(row)])
            << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RemoveRow,
    ::testing::Values(
        RemoveCase {"First",
                    0,
                    {"101|NULL|020304", "102||ff", "103|three ✓|NULL", "NULL|four|0506070809"}},
        RemoveCase {
            "Middle",
            2,
            {"100|zero|01", "101|NULL|020304", "103|three ✓|NULL", "NULL|four|0506070809"}},
        RemoveCase {"Last", 4, {"100|zero|01", "101|NULL|020304", "102||ff", "103|three ✓|NULL"}}),
    datatest::CaseName());

TEST_F(FilledBuffer, RowsAppendedAfterARemovalStandApart)
{
    m_buffer.RemoveRow(1);
    const int row = m_buffer.AppendRow();
    EXPECT_EQ(row, 4);
    EXPECT_EQ(describe(m_buffer, row), "NULL|NULL|NULL") << "a new row starts as NULLs";
    m_buffer.SetBytes(row, Raw, "\x0a\x0b\x0c", 3);
    setText(m_buffer, row, Label, "new");
    m_buffer.Set(row, Number, integer(-1));
    EXPECT_EQ(describe(m_buffer, row), "-1|new|0a0b0c");
    EXPECT_EQ(describe(m_buffer, 0), "100|zero|01");
    EXPECT_EQ(describe(m_buffer, 3), "NULL|four|0506070809");
}

TEST(RecordBuffer, RemovingEveryRowLeavesAnEmptyBuffer)
{
    RecordBuffer buffer;
    buffer.Reset({CellType::Int64, CellType::Text});
    for (int i = 0; i < 3; ++i) {
        buffer.AppendRow();
        buffer.Set(i, 0, integer(i));
    }
    buffer.RemoveRow(1);
    buffer.RemoveRow(1);
    ASSERT_EQ(buffer.RowCount(), 1);
    EXPECT_EQ(buffer.Get(0, 0).integer, 0);
    buffer.RemoveRow(0);
    EXPECT_EQ(buffer.RowCount(), 0);
    EXPECT_EQ(buffer.AppendRow(), 0);
    EXPECT_TRUE(buffer.IsNull(0, 0));
    EXPECT_TRUE(buffer.IsNull(0, 1));
}

TEST(RecordBuffer, PresentLongValueIsNotNull)
{
    RecordBuffer buffer;
    buffer.Reset({CellType::Presence});
    buffer.AppendRow();
    EXPECT_TRUE(buffer.IsNull(0, 0));
    buffer.SetPresent(0, 0);
    EXPECT_FALSE(buffer.IsNull(0, 0));
    buffer.SetNull(0, 0);
    EXPECT_TRUE(buffer.IsNull(0, 0));
}

} // namespace
