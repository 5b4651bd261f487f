#pragma once

// Shared fixture of the data-access layer's tests: a temporary folder, databases made from small
// SQL scripts, and a connection and a query over them through the real driver manager.

#include "data/DataError.h"
#include "data/FDConnection.h"
#include "data/FDQuery.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <concepts>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// Lets GoogleTest print QStrings as readable text in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace datatest {

// The name the build registers the driver under in build/odbc/odbcinst.ini.
inline const QString kRegisteredDriver = QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)");

// The statement the viewer opens: two lines, joined by CR LF when it runs.
inline const QStringList kSelectTest = {QStringLiteral("select * "), QStringLiteral("from test")};

using testsupport::TempDir;

using testsupport::makeDatabase;

// A script for table `test` (id LONG PRIMARY KEY, name TEXT(20)) with rows 1..count, each
// named "row <id>".
std::string numberedRows(int count);

// The text of cell (row, column) of an open query, in a locale-independent form.
QString cell(const data::TFDQuery &query, int row, int column);

inline QString qtPath(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Gives the connection the two parameters the viewer gives it.
void setViewerParams(data::TFDConnection &connection, const QString &database);

// What a call threw from the layer's error family; `thrown` is false when it threw nothing.
struct Failure {
    bool thrown = false;
    bool engine = false; // an EFDDBEngineException, with the driver's SQLSTATE
    int code = 0;
    QString sqlState;
    QString message;
};

template <class Action> Failure failureOf(Action &&action)
{
    Failure failure;
    try {
        action();
    } catch (const data::EFDDBEngineException &e) {
        failure = {true, true, e.Code(), e.SqlState(), e.Message()};
    } catch (const data::EFDException &e) {
        failure = {true, false, e.Code(), QString(), e.Message()};
    }
    return failure;
}

// Names each case of a parameterised test after its `name` field.
struct CaseName {
    template <class Param> std::string operator()(const ::testing::TestParamInfo<Param> &info) const
    {
        return info.param.name;
    }
};

// Prints a case of a parameterised test as its name; bring it in with `using datatest::PrintTo`
// where the case types are declared, so that argument-dependent lookup finds it.
template <class Case>
requires std::same_as<decltype(Case::name), std::string>
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

// A connection and a query over a database in a temporary folder. The query is declared after
// the connection, so it closes first.
class DatabaseTest : public ::testing::Test {
protected:
    // Makes <temp>/<name> from the script.
    std::filesystem::path createDatabase(const std::string &script,
                                         const std::string &name = "test.db");
    // Connects to the file as the viewer does; fails the test when that does not work.
    void connect(const std::filesystem::path &file);
    // Connects to the file and sets the query's statement, without opening it.
    void connectQuery(const std::filesystem::path &file, const QStringList &sql = kSelectTest);
    // Makes the database, connects to it and opens `sql` on it; fails the test on any error.
    void openOn(const std::string &script, const QStringList &sql = kSelectTest);
    // The index of the field called `name`, or -1.
    int fieldIndex(const QString &name) const;

    TempDir m_dir;
    data::TFDConnection m_connection;
    data::TFDQuery m_query;
};

} // namespace datatest
