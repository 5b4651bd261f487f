// Qt's own ODBC plugin (QODBC, Debian's libqt6sql6-odbc) over our driver and copies of real
// Access files: it counts the terminating NUL in the connection string's length, and passes
// text parameters in its own way. Connecting with DBQ last, listing the tables and columns,
// selecting by a literal and by a parameter, and deleting one row by a parameter must leave the
// file in place, short of exactly that row, as MDBTools reads it.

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
#include <vector>

namespace {

namespace fs = std::filesystem;

// Table1 of the file has nine columns, A to I, and two rows whose A values are "a" and
// "abcdefg".
constexpr const char *kAccessFile = "testV2010.accdb";

// Table "Table" of this file has ID (an AutoNumber primary key) and Unicode (text in many
// scripts, one row with every character from 1 to 255), eight rows.
constexpr const char *kUnicodeFile = "testUnicodeCompV2003.mdb";

using Rows = std::vector<std::vector<std::string>>;

// Each test needs the build's driver list, the plugin, and the application object that the plugin
// loader takes its paths from, made once for the process.
class QtOdbcPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("ODBCSYSINI"), nullptr)
            << "ODBCSYSINI must point at the build's odbc folder (CTest sets it)";
        static int argc = 1;
        static char name[] = "qodbc_test";
        static char *argv[] = {name, nullptr};
        static const QCoreApplication app(argc, argv);
        ASSERT_TRUE(QSqlDatabase::isDriverAvailable("QODBC")) << "libqt6sql6-odbc is missing";
    }
};

// A QODBC connection to the file, DBQ last, as a user writes it.
QSqlDatabase openAccess(const QString &connection, const fs::path &file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", connection);
    db.setDatabaseName(QString("DRIVER={%1};DBQ=%2")
                           .arg(TV_ODBC_DRIVER_NAME, QString::fromStdString(file.string())));
    db.open();
    return db;
}

// Table "Table" as mdb-export reads it from the file, each value as its text.
Rows exportedRows(const fs::path &file)
{
    // Separators that occur nowhere in the table's text.
    const std::string col = "<col>", row = "<row>\n";
    const std::string options = "-H -Q -d '" + col + "' -R '" + row + "' ";
    const std::string text
        = jettest::capture("mdb-export " + options + "'" + file.string() + "' Table");
    Rows rows;
    for (size_t start = 0, end; (end = text.find(row, start)) != std::string::npos;
         start = end + row.size()) {
        const std::string line = text.substr(start, end - start);
        const size_t split = line.find(col);
        rows.push_back({line.substr(0, split), line.substr(split + col.size())});
    }
    return rows;
}

// Prepares and runs the statement with its parameters, and returns the rows it gave, each value
// as its text; a failure sets `error` to the plugin's message.
Rows rowsOf(QSqlDatabase &db, const char *sql, const QVariantList &parameters, std::string &error)
{
    QSqlQuery query(db);
    Rows rows;
    if (query.prepare(sql)) {
        for (const QVariant &parameter : parameters)
            query.addBindValue(parameter);
        if (query.exec()) {
            while (query.next()) {
                std::vector<std::string> row;
                for (int i = 0; i < query.record().count(); ++i)
                    row.push_back(query.value(i).toString().toStdString());
                rows.push_back(std::move(row));
            }
        }
    }
    if (query.lastError().isValid())
        error = query.lastError().text().toStdString();
    return rows;
}

TEST_F(QtOdbcPlugin, ConnectsListsColumnsAndDeletesOneRow)
{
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
        // With the NUL the plugin counts, DBQ ends in it.
        QSqlDatabase db = openAccess("access", file);
        ASSERT_TRUE(fs::exists(file)) << "connecting removed the database file";
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();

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

TEST_F(QtOdbcPlugin, ListsTablesColumnsAndRowsAndDeletesByParameter)
{
    const testsupport::TempDir dir;
    const fs::path file = dir.path() / kUnicodeFile;
    fs::copy_file(jettest::fixture(kUnicodeFile), file);
    const Rows before = exportedRows(file);
    ASSERT_EQ(before.size(), 8u);
    {
        QSqlDatabase db = openAccess("unicode", file);
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();

        // SQLTables, user tables only, as mdb-tables lists them; SQLColumns.
        const QStringList listed
            = QString::fromStdString(jettest::capture("mdb-tables -1 '" + file.string() + "'"))
                  .split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(db.tables(QSql::Tables), listed);
        const QSqlRecord columns = db.record("Table");
        ASSERT_EQ(columns.count(), 2);
        EXPECT_EQ(columns.fieldName(0), "ID");
        EXPECT_EQ(columns.fieldName(1), "Unicode");

        std::string error;
        EXPECT_EQ(rowsOf(db, "SELECT * FROM [Table]", {}, error), before) << error;

        QSqlQuery remove(db);
        ASSERT_TRUE(remove.prepare("DELETE FROM [Table] WHERE ID = ?"))
            << remove.lastError().text().toStdString();
        remove.addBindValue(2);
        ASSERT_TRUE(remove.exec()) << remove.lastError().text().toStdString();
        EXPECT_EQ(remove.numRowsAffected(), 1);
        db.close();
    }
    QSqlDatabase::removeDatabase("unicode");

    Rows left = before;
    std::erase_if(left, [](const std::vector<std::string> &row) { return row[0] == "2"; });
    EXPECT_EQ(exportedRows(file), left);
    EXPECT_EQ(jettest::capture("mdb-count '" + file.string() + "' Table"), "7\n");
}

TEST_F(QtOdbcPlugin, SelectsByLiteralAndByParameter)
{
    const testsupport::TempDir dir;
    const fs::path file = dir.path() / kUnicodeFile;
    fs::copy_file(jettest::fixture(kUnicodeFile), file);
    {
        QSqlDatabase db = openAccess("select", file);
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        struct Select {
            const char *sql;
            QVariantList parameters;
            Rows expected;
        };
        const Select selects[] = {
            {"SELECT ID, Unicode FROM [Table] WHERE Unicode = 'Мир'", {}, {{"3", "Мир"}}},
            {"SELECT ID, Unicode FROM [Table] WHERE ID = ?", {5}, {{"5", "漢字仮名交じり文"}}},
            {"SELECT ID FROM [Table] WHERE Unicode = ?", {QString("ümlaut")}, {{"7"}}},
        };
        for (const Select &select : selects) {
            std::string error;
            EXPECT_EQ(rowsOf(db, select.sql, select.parameters, error), select.expected)
                << select.sql << ": " << error;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("select");
}

} // namespace
