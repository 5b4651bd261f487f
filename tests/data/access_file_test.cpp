// A real Access file through MDBTools' ODBC driver, registered under the Access driver's name:
// a driver that cannot fetch row arrays, refuses 64-bit integers, answers the key catalogue
// with nothing to fetch, and cannot delete. The query lists every row all the same, and a
// delete fails with an error and leaves the file as it was. These cases run in a process of
// their own whose driver list names only MDBTools' driver.

#include "data_fixture.h"

#include "data/DisplayText.h"

#include <QLocale>

namespace {

using datatest::DatabaseTest;
using datatest::Failure;
using datatest::failureOf;

class AccessFile : public DatabaseTest {
protected:
    void SetUp() override
    {
        m_file = m_dir.path() / "binIdxTestV2010.accdb";
        std::filesystem::copy_file(TV_ACCESS_FIXTURE, m_file);
        m_original = testsupport::fileContents(m_file);
        ASSERT_NO_FATAL_FAILURE(connectQuery(m_file));
        const Failure open = failureOf([&] { m_query.Open(); });
        ASSERT_FALSE(open.thrown) << open.message.toStdString();
    }

    QString cell(int row, int column) const
    {
        return data::DisplayText(m_query.Fields()[static_cast<size_t>(column)], m_query.Records(),
                                 row, column, QLocale::c());
    }

    std::filesystem::path m_file;
    std::vector<uint8_t> m_original;
};

TEST_F(AccessFile, ListsEveryRowInBlocksWithoutAKey)
{
    ASSERT_EQ(m_query.FieldCount(), 3);
    EXPECT_EQ(m_query.Fields()[0].FieldName, "ID");
    EXPECT_EQ(m_query.Fields()[0].Kind, data::FieldKind::Integer);
    EXPECT_TRUE(m_query.KeyFields().isEmpty());
    EXPECT_EQ(m_query.RecordCount(), 50);

    const Failure failure = failureOf([&] { m_query.FetchAll(); });
    ASSERT_FALSE(failure.thrown) << failure.message.toStdString();
    ASSERT_EQ(m_query.RecordCount(), 105);
    EXPECT_TRUE(m_query.SourceEOF());
    // The ids are 0 to 99, then 200 to 204, as mdb-export lists them.
    for (int row = 0; row < 105; ++row) {
        ASSERT_EQ(cell(row, 0), QString::number(row < 100 ? row : row + 100)) << "row " << row;
        for (int column = 1; column < 3; ++column)
            ASSERT_FALSE(m_query.Records().IsUnreadable(row, column)) << "row " << row;
    }
    // The driver reports the text columns as memos; rows 200 and 201 hold NULL there.
    EXPECT_EQ(cell(100, 1), "(Memo)");
    EXPECT_EQ(cell(102, 1), "(MEMO)");
}

TEST_F(AccessFile, DeleteFailsAndLeavesTheFileAsItWas)
{
    m_query.SetRecNo(3);
    const Failure failure = failureOf([&] { m_query.Delete(); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_TRUE(failure.message.startsWith(data::kDataTag)) << failure.message.toStdString();
    EXPECT_TRUE(m_query.Active());
    EXPECT_EQ(m_query.RecordCount(), 50);
    EXPECT_EQ(m_query.RecNo(), 3);
    m_query.Close();
    m_connection.SetConnected(false);
    EXPECT_TRUE(testsupport::fileContents(m_file) == m_original) << "the file changed";
}

} // namespace
