// The record buffer: values, NULL flags and stored bytes stay with their rows when a row is
// removed or rows span several chunks, and text reads back as it was stored in any script.

#include "data_fixture.h"

#include "data/RecordBuffer.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

using data::ColumnStorage;
using data::RecordBuffer;
using data::Value;
using datatest::PrintTo;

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
        m_buffer.Reset({ColumnStorage::Int32, ColumnStorage::Text, ColumnStorage::Bytes});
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
        RemoveCase {
            "First", 0, {"101|NULL|020304", "102||ff", "103|three ✓|NULL", "NULL|four|0506070809"}},
        RemoveCase {"Middle",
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
    buffer.Reset({ColumnStorage::Int64, ColumnStorage::Text});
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
    buffer.Reset({ColumnStorage::Presence});
    buffer.AppendRow();
    EXPECT_TRUE(buffer.IsNull(0, 0));
    buffer.SetPresent(0, 0);
    EXPECT_FALSE(buffer.IsNull(0, 0));
    buffer.SetNull(0, 0);
    EXPECT_TRUE(buffer.IsNull(0, 0));
}

} // namespace

// ---- Text kept in one byte a character where it can --------------------------------------------

struct TextCase {
    std::string name;
    QString text;
};

class TextRoundTrip : public ::testing::TestWithParam<TextCase> { };

TEST_P(TextRoundTrip, ReadsBackAsStored)
{
    RecordBuffer buffer;
    buffer.Reset({ColumnStorage::Text, ColumnStorage::Text});
    buffer.AppendRow();
    setText(buffer, 0, 0, GetParam().text);
    setText(buffer, 0, 1, "after");
    EXPECT_EQ(buffer.Text(0, 0), GetParam().text);
    EXPECT_EQ(buffer.Utf8(0, 0), GetParam().text.toUtf8()) << "the bytes it was set from";
    EXPECT_EQ(buffer.Text(0, 1), "after");
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TextRoundTrip,
    ::testing::Values(TextCase {"Ascii", "plain text 123"},
                      TextCase {"Latin1", QString::fromUtf8("café ÿ ÀÉ")},
                      TextCase {"Cyrillic", QString::fromUtf8("Ёжик в тумане, ё")},
                      TextCase {"LongAsciiRunsAroundCyrillic",
                                QString::fromUtf8("Delivery to Нижний Новгород, 12345678 ok")},
                      TextCase {"TwoScripts", QString::fromUtf8("Жук and Ωμέγα")},
                      TextCase {"LastOneByteRange", QString::fromUtf8("\u7F80\u7FFF")},
                      TextCase {"PastTheOneByteRanges", QString::fromUtf8("漢字 かな")},
                      TextCase {"OutsideTheBasicPlane", QString::fromUtf8("emoji 😀 ok")},
                      TextCase {"Empty", ""}),
    datatest::CaseName());

// Text whose characters past ASCII lie in one window of 128 is kept in one byte a character
// and its tag; any other keeps its UTF-8 and a tag.
TEST(RecordBuffer, TextInOneScriptTakesOneByteACharacter)
{
    const struct {
        const char *utf8;
        qsizetype kept;
    } cases[] = {
        {"Иванов Иван 123", 16},  {"Санкт-Петербург", 16},
        {"Müller und Söhne", 17}, {"plain ASCII text, longer than eight bytes", 42},
        {"Жук and Ωμέγα", 22}, // two windows: the UTF-8 as it came
    };
    for (const auto &c : cases) {
        RecordBuffer buffer;
        buffer.Reset({ColumnStorage::Text});
        buffer.AppendRow();
        buffer.SetBytes(0, 0, c.utf8, std::strlen(c.utf8));
        EXPECT_EQ(buffer.Bytes(0, 0).size(), c.kept) << c.utf8;
        EXPECT_EQ(buffer.Utf8(0, 0), QByteArray(c.utf8)) << c.utf8;
    }
}

// Malformed text shows as UTF-8 decoding shows it, and gives back the very bytes it came as:
// they are what finds its record again.
TEST(RecordBuffer, MalformedUtf8IsKeptAsItCame)
{
    const QByteArray cases[] = {
        "a\xC0\x80z\xD0", // an overlong NUL and a cut sequence
        "A\xFF"
        "B", // a byte that never starts a character
        "\xE0\x82\x80\xC3\xA9", // U+0080 in three bytes, then a real é
        "\xED\xA0\x80", // a lone surrogate
        // After a first character has chosen the window: a cut sequence, a lead byte without
        // its second byte, an overlong NUL.
        "\xD0\x96\xD0",
        "\xD0\x96\xD0"
        "A",
        "\xD0\x96\xC0\x80",
        "\xC3\xA9\xC3",
        // A second byte alone, a lead byte of the window before ASCII, the window's lead byte
        // as the very last one, an overlong form first.
        "\xD0\x96\x80",
        "\xD0\x96\xD1"
        "A",
        "A\xD0",
        "\xC1\x81\xD0\x96",
        // Four characters of the window, eight bytes that go at once, before a cut sequence or
        // a lead byte followed by ASCII.
        "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0",
        "\xD0\x96\xD0\x96\xD0\x96\xD0\xD0\x96"
        "ABCDEFGH",
        // The same after eight ASCII bytes and more.
        "Lieferung \xD0\x96\xD0",
        "abcdefghij\xC0\x80",
    };
    for (const QByteArray &bytes : cases) {
        RecordBuffer buffer;
        buffer.Reset({ColumnStorage::Text});
        buffer.AppendRow();
        buffer.SetBytes(0, 0, bytes.data(), size_t(bytes.size()));
        EXPECT_EQ(buffer.Text(0, 0), QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
        EXPECT_EQ(buffer.Utf8(0, 0), bytes) << bytes.toHex().toStdString();
    }
}

// Each cell carries NULL and one mark of how far its value can be trusted: cut, changed by
// the driver, or unreadable. Any of the three makes it inexact; a NULL takes no "changed" mark.
TEST(RecordBuffer, MarksStayWithTheirCellAndOnlyUpgradeAPresentValue)
{
    RecordBuffer buffer;
    buffer.Reset(
        {ColumnStorage::Int32, ColumnStorage::Text, ColumnStorage::Int32, ColumnStorage::Int32});
    for (int row = 0; row < 2; ++row) {
        buffer.AppendRow();
        buffer.Set(row, 0, integer(7));
        setText(buffer, row, 1, "cut");
        buffer.Set(row, 2, integer(3));
    }
    buffer.SetInexact(1, 0);
    buffer.SetTruncated(1, 1);
    buffer.SetInexact(1, 1); // stays cut
    buffer.SetUnreadable(1, 2);
    buffer.SetInexact(1, 3); // a NULL is exact
    for (int column = 0; column < 3; ++column) {
        EXPECT_TRUE(buffer.IsInexact(1, column)) << column;
        EXPECT_FALSE(buffer.IsInexact(0, column)) << column;
    }
    EXPECT_TRUE(buffer.IsTruncated(1, 1));
    EXPECT_TRUE(buffer.IsUnreadable(1, 2));
    EXPECT_FALSE(buffer.IsNull(1, 2)) << "an unreadable value is no NULL";
    EXPECT_EQ(buffer.Get(1, 2).integer, 0) << "nor does it keep the value before";
    EXPECT_TRUE(buffer.IsNull(1, 3));
    EXPECT_FALSE(buffer.IsInexact(1, 3));
    EXPECT_EQ(buffer.Get(1, 0).integer, 7) << "a changed value is still shown";

    buffer.Set(1, 0, integer(8));
    buffer.SetNull(1, 2);
    EXPECT_FALSE(buffer.IsInexact(1, 0)) << "a new value clears the mark";
    EXPECT_FALSE(buffer.IsUnreadable(1, 2));
    EXPECT_TRUE(buffer.IsNull(1, 2));
    buffer.RemoveRow(0);
    EXPECT_TRUE(buffer.IsTruncated(0, 1)) << "marks move with their row";
}

// Rows that span several chunks keep their values, whichever rows are removed.
TEST(RecordBuffer, RowsAcrossChunksKeepTheirValues)
{
    RecordBuffer buffer;
    buffer.Reset(
        {ColumnStorage::Int32, ColumnStorage::Text, ColumnStorage::Real, ColumnStorage::Presence});
    const int rows = 2 * RecordBuffer::kChunkRows + 7;
    for (int row = 0; row < rows; ++row) {
        ASSERT_EQ(buffer.AppendRow(), row);
        buffer.Set(row, 0, integer(-row));
        if (row % 3)
            setText(buffer, row, 1, QStringLiteral("строка %1").arg(row));
        Value real {};
        real.real = row / 4.0;
        buffer.Set(row, 2, real);
        if (row % 5 == 0)
            buffer.SetPresent(row, 3);
    }
    for (int removed : {rows - 1, RecordBuffer::kChunkRows, 0})
        buffer.RemoveRow(removed);
    ASSERT_EQ(buffer.RowCount(), rows - 3);
    // Row i now holds what was appended as row original(i).
    const auto original = [](int i) { return i < RecordBuffer::kChunkRows - 1 ? i + 1 : i + 2; };
    for (int i = 0; i < buffer.RowCount(); ++i) {
        const int was = original(i);
        ASSERT_EQ(buffer.Get(i, 0).integer, -was) << "row " << i;
        ASSERT_EQ(buffer.IsNull(i, 1), was % 3 == 0) << "row " << i;
        if (was % 3) {
            ASSERT_EQ(buffer.Text(i, 1), QStringLiteral("строка %1").arg(was)) << "row " << i;
        }
        ASSERT_EQ(buffer.Get(i, 2).real, was / 4.0) << "row " << i;
        ASSERT_EQ(buffer.IsNull(i, 3), was % 5 != 0) << "row " << i;
    }
}

// A chunk's text may far outgrow what the chunks before it suggest: its store moves to a larger
// block, and the buffer reset and filled again reads back its own values only.
TEST(RecordBuffer, TextFarLongerThanBeforeStaysWithItsRows)
{
    RecordBuffer buffer;
    const auto text = [](int row) {
        const int chunk = row / RecordBuffer::kChunkRows;
        return QString(chunk == 0 ? 1 : 300 * chunk, QChar(u'a' + row % 26)) + QString::number(row);
    };
    for (int round = 0; round < 2; ++round) {
        buffer.Reset({ColumnStorage::Int32, ColumnStorage::Text});
        const int rows = 3 * RecordBuffer::kChunkRows;
        for (int row = 0; row < rows; ++row) {
            ASSERT_EQ(buffer.AppendRow(), row);
            buffer.Set(row, 0, integer(row + round));
            setText(buffer, row, 1, text(row + round));
        }
        for (int row = 0; row < rows; ++row) {
            ASSERT_EQ(buffer.Get(row, 0).integer, row + round) << "row " << row;
            ASSERT_EQ(buffer.Text(row, 1), text(row + round)) << "row " << row;
        }
    }
}

// A timestamp reads back field for field whatever it holds, set alone or in a run: the
// values every file holds, and the ones a cell of 8 bytes cannot pack (a fraction finer than a
// millisecond, a year outside 0-16383, fields out of their ranges).
TEST(RecordBuffer, TimestampsReadBackExactly)
{
    const SQL_TIMESTAMP_STRUCT stamps[] = {
        {2015, 1, 1, 0, 0, 0, 0},
        {9999, 12, 31, 23, 59, 59, 999'000'000},
        {0, 0, 0, 0, 0, 0, 0},
        {1899, 12, 30, 12, 30, 0, 400'000'000},
        {2024, 2, 29, 1, 2, 3, 1},
        {2024, 2, 29, 1, 2, 3, 999'999'999},
        {16383, 15, 31, 31, 63, 63, 1023'000'000},
        {16384, 1, 1, 0, 0, 0, 0},
        {-1, 1, 1, 0, 0, 0, 0},
        {2024, 16, 32, 32, 64, 64, 1024'000'000},
    };
    constexpr int kCount = int(std::size(stamps));
    std::vector<SQLLEN> indicators(kCount, SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT)));
    RecordBuffer buffer;
    buffer.Reset({ColumnStorage::Timestamp});
    // Into the second chunk, so that a chunk's unpacked values are its own.
    for (int round = 0; round < 2; ++round) {
        const int first = buffer.RowCount();
        for (int i = 0; i < kCount; ++i)
            buffer.AppendRow();
        buffer.SetColumn(first, 0, kCount, reinterpret_cast<const char *>(stamps), sizeof stamps[0],
                         indicators.data());
        for (int i = 0; i < kCount; ++i) {
            data::Value value {};
            value.timestamp = stamps[i];
            buffer.Set(buffer.AppendRow(), 0, value);
        }
        while (buffer.RowCount() < RecordBuffer::kChunkRows)
            buffer.AppendRow();
    }
    for (int row = 0; row < buffer.RowCount(); ++row) {
        const int i = row % RecordBuffer::kChunkRows;
        if (i >= 2 * kCount)
            continue;
        const SQL_TIMESTAMP_STRUCT want = stamps[i % kCount];
        const SQL_TIMESTAMP_STRUCT got = buffer.Get(row, 0).timestamp;
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << "row " << row << ": " << got.year << "-" << got.month << "-" << got.day << " "
            << got.hour << ":" << got.minute << ":" << got.second << "." << got.fraction;
    }
}

// Runs of a column go in as a block fetch puts them: after a removal, across chunk boundaries,
// with NULLs, next to text set row by row; a presence column's run is its NULLs alone.
TEST(RecordBuffer, RunsOfAColumnLandInTheirRows)
{
    RecordBuffer buffer;
    buffer.Reset({ColumnStorage::Text, ColumnStorage::Int32, ColumnStorage::Timestamp,
                  ColumnStorage::Presence});
    buffer.AppendRow();
    buffer.AppendRow();
    buffer.RemoveRow(0);
    constexpr int kRun = 50;
    const int runs = 2 * RecordBuffer::kChunkRows / kRun + 2;
    for (int run = 0; run < runs; ++run) {
        const int first = buffer.RowCount();
        std::int32_t numbers[kRun];
        SQL_TIMESTAMP_STRUCT stamps[kRun];
        SQLLEN numberIndicators[kRun], stampIndicators[kRun], memoIndicators[kRun];
        for (int i = 0; i < kRun; ++i) {
            const int row = buffer.AppendRow();
            setText(buffer, row, 0, QString::number(row));
            numbers[i] = -row;
            numberIndicators[i] = row % 7 ? SQLLEN(sizeof numbers[i]) : SQL_NULL_DATA;
            stamps[i] = {2024, 1, 1, 0, 0, 0, SQLUINTEGER(row)};
            stampIndicators[i] = row % 11 ? SQLLEN(sizeof stamps[i]) : SQL_NULL_DATA;
            memoIndicators[i] = row % 13 ? SQLLEN(1000 + row) : SQL_NULL_DATA;
        }
        buffer.SetColumn(first, 1, kRun, reinterpret_cast<const char *>(numbers), sizeof numbers[0],
                         numberIndicators);
        buffer.SetColumn(first, 2, kRun, reinterpret_cast<const char *>(stamps), sizeof stamps[0],
                         stampIndicators);
        buffer.SetColumn(first, 3, kRun, nullptr, 0, memoIndicators);
    }
    ASSERT_EQ(buffer.RowCount(), 1 + runs * kRun);
    EXPECT_TRUE(buffer.IsNull(0, 1)) << "the row before the runs is untouched";
    for (int row = 1; row < buffer.RowCount(); ++row) {
        ASSERT_EQ(buffer.Text(row, 0), QString::number(row)) << "row " << row;
        ASSERT_EQ(buffer.IsNull(row, 1), row % 7 == 0) << "row " << row;
        ASSERT_EQ(buffer.Get(row, 1).integer, row % 7 ? -row : 0) << "row " << row;
        ASSERT_EQ(buffer.IsNull(row, 2), row % 11 == 0) << "row " << row;
        if (row % 11) {
            ASSERT_EQ(buffer.Get(row, 2).timestamp.fraction, SQLUINTEGER(row)) << "row " << row;
        }
        ASSERT_EQ(buffer.IsNull(row, 3), row % 13 == 0) << "row " << row;
    }
    EXPECT_TRUE(buffer.IsNull(0, 3));
}

// Rows appended a block at a time with their text and binary values read back as the same
// values set one by one: NULLs, empty values, text in one script, mixed and malformed text,
// across chunk boundaries and after a removal, with a chunk whose values outgrow its store.
TEST(RecordBuffer, BlocksOfRowsKeepTheirByteValues)
{
    const QByteArray texts[] = {
        "plain", "", "Иванов", "mixed Ωμέγα и кириллица", "\xC3(", "日本語", QByteArray(600, 'x')};
    const QByteArray raws[] = {QByteArray("\x00\x01", 2), "", "\xff\xfe\xfd"};
    constexpr int kBlock = 50;
    constexpr int kElement = 700;
    const auto textOf = [&](int row) -> const QByteArray & {
        // The long value only in the third chunk, which its store did not expect.
        const int kind = row % 7;
        return kind == 6 && row / RecordBuffer::kChunkRows != 2 ? texts[0] : texts[kind];
    };
    RecordBuffer blocks, cells;
    for (RecordBuffer *buffer : {&blocks, &cells})
        buffer->Reset({ColumnStorage::Text, ColumnStorage::Int32, ColumnStorage::Bytes});
    blocks.AppendRow();
    cells.AppendRow();
    blocks.RemoveRow(0);
    cells.RemoveRow(0);
    const int rows = 3 * RecordBuffer::kChunkRows + 17;
    for (int first = 0; first < rows; first += kBlock) {
        const int count = std::min(kBlock, rows - first);
        std::vector<char> textElements(kBlock * kElement), rawElements(kBlock * kElement);
        std::vector<SQLLEN> textLengths(kBlock), rawLengths(kBlock);
        for (int i = 0; i < count; ++i) {
            const int row = first + i;
            const QByteArray &text = textOf(row);
            const QByteArray &raw = raws[row % 3];
            std::memcpy(&textElements[size_t(i * kElement)], text.constData(), size_t(text.size()));
            std::memcpy(&rawElements[size_t(i * kElement)], raw.constData(), size_t(raw.size()));
            textLengths[size_t(i)] = row % 5 == 0 ? SQL_NULL_DATA : SQLLEN(text.size());
            rawLengths[size_t(i)] = row % 4 == 0 ? SQL_NULL_DATA : SQLLEN(raw.size());
            ASSERT_EQ(cells.AppendRow(), row);
            if (row % 5)
                cells.SetBytes(row, 0, text.constData(), size_t(text.size()));
            if (row % 4)
                cells.SetBytes(row, 2, raw.constData(), size_t(raw.size()));
        }
        const std::vector<RecordBuffer::ByteRun> runs
            = {{textElements.data(), kElement, textLengths.data()},
               {},
               {rawElements.data(), kElement, rawLengths.data()}};
        ASSERT_EQ(blocks.AppendRows(count, runs), first);
    }
    ASSERT_EQ(blocks.RowCount(), rows);
    for (int row = 0; row < rows; ++row) {
        for (int column : {0, 1, 2}) {
            ASSERT_EQ(blocks.IsNull(row, column), cells.IsNull(row, column))
                << "row " << row << ", column " << column;
        }
        ASSERT_EQ(blocks.Utf8(row, 0), cells.Utf8(row, 0)) << "row " << row;
        ASSERT_EQ(blocks.Text(row, 0), cells.Text(row, 0)) << "row " << row;
        ASSERT_EQ(blocks.Bytes(row, 2).toByteArray(), cells.Bytes(row, 2).toByteArray())
            << "row " << row;
        if (row % 5) {
            ASSERT_EQ(blocks.Utf8(row, 0), textOf(row)) << "row " << row;
        }
    }
}

TEST(RecordBuffer, TruncatedFlagStaysWithItsCell)
{
    RecordBuffer buffer;
    buffer.Reset({ColumnStorage::Text, ColumnStorage::Int64});
    for (int row = 0; row < 3; ++row) {
        buffer.AppendRow();
        setText(buffer, row, 0, "cut");
        buffer.Set(row, 1, integer(row));
    }
    buffer.SetTruncated(1, 0);
    buffer.RemoveRow(0);
    EXPECT_TRUE(buffer.IsTruncated(0, 0));
    EXPECT_FALSE(buffer.IsTruncated(0, 1));
    EXPECT_FALSE(buffer.IsTruncated(1, 0));
    EXPECT_FALSE(buffer.IsNull(0, 0));
    buffer.SetNull(0, 0);
    EXPECT_FALSE(buffer.IsTruncated(0, 0)) << "a NULL is no cut value";
}
