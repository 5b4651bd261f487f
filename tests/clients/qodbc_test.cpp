// Qt's own ODBC plugin (QODBC, Debian's libqt6sql6-odbc) over our driver and a copy of a real
// Access file: it counts the terminating NUL in the connection string's length, and passes
// text parameters in its own way. Connecting with DBQ last, listing the columns, and deleting
// one row by a parameter must leave the file in place, short of exactly that row.

#include "TestFiles.h"
#include "jet_files.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Table1 of the file has nine columns, A to I, and two rows whose A values are "a" and
// "abcdefg".
constexpr const char *kAccessFile = "testV2010.accdb";

TEST(QtOdbcPlugin, ConnectsListsColumnsAndDeletesOneRow)
{
    ASSERT_NE(std::getenv("ODBCSYSINI"), nullptr)
        << "ODBCSYSINI must point at the build's odbc folder (CTest sets it)";
    int argc = 1;
    char name[] = "qodbc_test";
    char *argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv); // the plugin loader's paths
    ASSERT_TRUE(QSqlDatabase::isDriverAvailable("QODBC")) << "libqt6sql6-odbc is missing";

    const testsupport::TempDir dir;
    const fs::path file = dir.path() / kAccessFile;
    fs::copy_file(jettest::fixture(kAccessFile), file);
    std::multiset<std::string> expected = jettest::exported(file, "Table1");
    ASSERT_EQ(expected.size(), 3u);
    const auto gone = std::find_if(expected.begin(), expected.end(), [](const std::string &line) {
        return line.starts_with("\"abcdefg\",");
    });
    ASSERT_NE(gone, expected.end());
    expected.erase(gone);

    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", "access");
        // DBQ last, as a user writes it: with the NUL the plugin counts, DBQ ends in it.
        db.setDatabaseName(QString("DRIVER={%1};DBQ=%2")
                               .arg(TV_ODBC_DRIVER_NAME, QString::fromStdString(file.string())));
        const bool opened = db.open();
        ASSERT_TRUE(fs::exists(file)) << "connecting removed the database file";
        ASSERT_TRUE(opened) << db.lastError().text().toStdString();

        const QSqlRecord columns = db.record("Table1");
        ASSERT_EQ(columns.count(), 9);
        EXPECT_EQ(columns.fieldName(0), "A");
        EXPECT_EQ(columns.fieldName(8), "I");

        QSqlQuery remove(db);
        ASSERT_TRUE(remove.prepare("DELETE FROM Table1 WHERE A = ?"))
            << remove.lastError().text().toStdString();
        remove.addBindValue(QString("abcdefg"));
        ASSERT_TRUE(remove.exec()) << remove.lastError().text().toStdString();
        EXPECT_EQ(remove.numRowsAffected(), 1);
        db.close();
    }
    QSqlDatabase::removeDatabase("access");

    ASSERT_TRUE(fs::exists(file)) << "the database file is gone";
    EXPECT_FALSE(fs::exists(file.string() + "-journal"));
    EXPECT_EQ(jettest::exported(file, "Table1"), expected);
}

} // namespace
