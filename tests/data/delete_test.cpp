// Deleting the current record removes that record or nothing: values the driver could not read
// as stored never pick a record out, a commit that fails is rolled back at once, and another
// program's writes while rows remain to fetch do not block the delete.

#include "data_fixture.h"

#include <sqlite3.h>

#include <QProcess>

namespace {

using datatest::CaseName;
using datatest::DatabaseTest;
using datatest::Failure;
using datatest::failureOf;
using datatest::PrintTo;

// The rows of a query run through SQLite itself, each row's values joined by "|".
QStringList fileRows(const std::filesystem::path &file, const std::string &sql)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                values.append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))));
            rows.append(values.join(QLatin1Char('|')));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return rows;
}

// Another connection to the same file, through SQLite itself; it never waits for a lock.
class OtherConnection {
public:
    explicit OtherConnection(const std::filesystem::path &file)
    {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    ~OtherConnection() { sqlite3_close_v2(m_db); }
    OtherConnection(const OtherConnection &) = delete;
    OtherConnection &operator=(const OtherConnection &) = delete;

    int run(const std::string &sql)
    {
        return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    }

private:
    sqlite3 *m_db = nullptr;
};

// Runs `sql` in another process (the sqlite3 shell); true when it succeeded.
bool runInOtherProcess(const std::filesystem::path &file, const std::string &sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-bail"), datatest::qtPath(file), QString::fromStdString(sql)});
    EXPECT_TRUE(shell.waitForFinished(30000)) << "the sqlite3 shell did not finish";
    return shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

const QString kKeyRefused
    = QStringLiteral("[DataAccess]-329. Cannot generate update query. Key field v holds a value "
                     "that the driver could not read exactly as stored");

// Two values in one column: the first is one the driver has to change on the way out, and the
// second is what it turns into, or close to it. Deleting the first must never find the second.
struct PairCase {
    std::string name;
    std::string type;
    std::string changed; // SQL literals
    std::string exact;
};

class ValuePairTest : public DatabaseTest, public testing::WithParamInterface<PairCase> {
protected:
    // Opens table test with the rows (changed, 1) and (exact, 2), v keyed or not.
    void openPair(bool keyed)
    {
        const PairCase &c = GetParam();
        m_file = createDatabase("CREATE TABLE test (v " + c.type + (keyed ? " PRIMARY KEY" : "")
                                    + ", n LONG);\nINSERT INTO test VALUES (" + c.changed
                                    + ", 1), (" + c.exact + ", 2);\n",
                                keyed ? "keyed.db" : "keyless.db");
        ASSERT_NO_FATAL_FAILURE(connectQuery(m_file));
        const Failure open = failureOf([&] { m_query.Open(); });
        ASSERT_FALSE(open.thrown) << open.message.toStdString();
        ASSERT_EQ(m_query.KeyFields().isEmpty(), !keyed);
        ASSERT_EQ(m_query.RecordCount(), 2);
    }
    void close()
    {
        m_query.Close();
        m_connection.SetConnected(false);
    }
    std::filesystem::path m_file;
};

TEST_P(ValuePairTest, TheChosenRowGoesOrNothingDoes)
{
    // Keyless: the changed value is left out, and the other column picks the record out.
    ASSERT_NO_FATAL_FAILURE(openPair(false));
    EXPECT_TRUE(m_query.Records().IsInexact(0, 0));
    EXPECT_FALSE(m_query.Records().IsInexact(1, 0));
    m_query.SetRecNo(1);
    Failure failure = failureOf([&] { m_query.Delete(); });
    EXPECT_FALSE(failure.thrown) << failure.message.toStdString();
    EXPECT_EQ(fileRows(m_file, "SELECT n FROM test"), QStringList {"2"});
    EXPECT_EQ(m_query.RecordCount(), 1);
    close();

    // Keyed: a key read inexactly cannot find its record, so the delete is refused...
    ASSERT_NO_FATAL_FAILURE(openPair(true));
    m_query.SetRecNo(1);
    failure = failureOf([&] { m_query.Delete(); });
    EXPECT_TRUE(failure.message.startsWith(kKeyRefused)) << failure.message.toStdString();
    EXPECT_EQ(fileRows(m_file, "SELECT n FROM test ORDER BY n"), QStringList({"1", "2"}));
    EXPECT_EQ(m_query.RecordCount(), 2);
    EXPECT_EQ(m_query.RecNo(), 1);
    // ...while the other record, read exactly, goes alone.
    m_query.SetRecNo(2);
    failure = failureOf([&] { m_query.Delete(); });
    EXPECT_FALSE(failure.thrown) << failure.message.toStdString();
    EXPECT_EQ(fileRows(m_file, "SELECT n FROM test"), QStringList {"1"});
}

INSTANTIATE_TEST_SUITE_P(
    Delete, ValuePairTest,
    testing::Values(
        PairCase {"Fraction", "LONG", "3.5", "3"},
        PairCase {"LowerCaseUnbracedGuid", "GUID", "'6f9619ff-8b86-d011-b42d-00c04fc964ff'",
                  "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'"},
        PairCase {"YesNoSeven", "YESNO", "7", "1"},
        PairCase {"DateOnlyDateTime", "DATETIME", "'2024-03-05'", "'2024-03-05 00:00:00'"},
        PairCase {"CurrencyDouble", "CURRENCY", "0.1 + 0.2", "0.3"},
        // The bound room of a short text column holds 765 bytes.
        PairCase {"TextLongerThanTheBoundRoom", "TEXT(10)", "printf('%.1000c', 'x')",
                  "printf('%.765c', 'x')"}),
    CaseName());

// Text is read as the bytes it is stored as, malformed UTF-8 included, and compared as those
// bytes: the record whose text shows the same goes untouched, keyed or not.
class ExactTextTest : public ValuePairTest { };

TEST_P(ExactTextTest, TheChosenRowGoesAlone)
{
    for (const bool keyed : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(openPair(keyed));
        EXPECT_FALSE(m_query.Records().IsInexact(0, 0));
        m_query.SetRecNo(1);
        const Failure failure = failureOf([&] { m_query.Delete(); });
        EXPECT_FALSE(failure.thrown) << failure.message.toStdString();
        EXPECT_EQ(fileRows(m_file, "SELECT n FROM test"), QStringList {"2"}) << keyed;
        EXPECT_EQ(m_query.RecordCount(), 1);
        close();
    }
}

INSTANTIATE_TEST_SUITE_P(Delete, ExactTextTest,
                         testing::Values(PairCase {"InvalidUtf8", "TEXT(10)",
                                                   "CAST(X'41FF42' AS TEXT)",
                                                   "'A' || char(65533) || 'B'"}),
                         CaseName());

// A COMMIT that cannot get its lock is rolled back at once: the database is not left locked,
// the record stays, and the next delete commits nothing but itself.
TEST_F(DatabaseTest, FailedCommitIsRolledBackAtOnce)
{
    const std::filesystem::path file = createDatabase(datatest::numberedRows(200));
    ASSERT_NO_FATAL_FAILURE(connectQuery(file));
    m_query.Open();
    m_query.Last();
    m_query.First();

    OtherConnection reader(file);
    ASSERT_EQ(reader.run("BEGIN; SELECT count(*) FROM test;"), SQLITE_OK);
    const Failure failure = failureOf([&] { m_query.Delete(); });
    ASSERT_TRUE(failure.engine) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(QStringLiteral("database is locked")))
        << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(
        QStringLiteral("could not be committed and was rolled back: nothing was deleted")))
        << failure.message.toStdString();
    EXPECT_EQ(m_query.RecordCount(), 200);
    EXPECT_EQ(m_query.RecNo(), 1);

    OtherConnection writer(file);
    EXPECT_EQ(writer.run("BEGIN IMMEDIATE; ROLLBACK;"), SQLITE_OK) << "the database stays locked";
    ASSERT_EQ(reader.run("COMMIT"), SQLITE_OK);
    m_query.SetRecNo(2);
    const Failure second = failureOf([&] { m_query.Delete(); });
    EXPECT_FALSE(second.thrown) << second.message.toStdString();
    EXPECT_EQ(fileRows(file, "SELECT count(*), min(id) FROM test WHERE id <= 2"),
              QStringList {"1|1"});
}

// Another program writes while rows remain to fetch. In WAL mode its writes go through, a
// delete still works, and only the record it removed gives the 400 error. In
// rollback-journal mode the open cursor keeps it from writing, and the delete works too.
struct JournalCase {
    std::string name;
    std::string mode;
    bool otherWrites;
};

class OtherWriterTest : public DatabaseTest, public testing::WithParamInterface<JournalCase> { };

TEST_P(OtherWriterTest, DeleteWorksWhileRowsRemainToFetch)
{
    const JournalCase &c = GetParam();
    const std::filesystem::path file
        = createDatabase("PRAGMA journal_mode = " + c.mode + ";\n" + datatest::numberedRows(200));
    ASSERT_NO_FATAL_FAILURE(connectQuery(file));
    m_query.Open();
    ASSERT_EQ(m_query.RecordCount(), 50);

    EXPECT_EQ(runInOtherProcess(file,
                                "DELETE FROM test WHERE id = 4; "
                                "UPDATE test SET name = 'changed' WHERE id = 150; "
                                "INSERT INTO test VALUES (201, 'new');"),
              c.otherWrites);
    m_query.SetRecNo(3);
    Failure failure = failureOf([&] { m_query.Delete(); });
    EXPECT_FALSE(failure.thrown) << failure.message.toStdString();
    EXPECT_EQ(fileRows(file, "SELECT count(*) FROM test WHERE id = 3"), QStringList {"0"});

    // Record 4 is current now: the other program removed it, in WAL mode.
    ASSERT_EQ(m_query.Records().Get(m_query.RecNo() - 1, 0).integer, 4);
    failure = failureOf([&] { m_query.Delete(); });
    if (c.otherWrites) {
        EXPECT_TRUE(failure.message.startsWith(
            QStringLiteral("[DataAccess]-400. Delete command deleted [0] instead of [1] record.")))
            << failure.message.toStdString();
        EXPECT_EQ(fileRows(file, "SELECT name FROM test WHERE id = 150"), QStringList {"changed"});
    } else {
        EXPECT_FALSE(failure.thrown) << failure.message.toStdString();
    }

    m_query.Last();
    EXPECT_TRUE(m_query.SourceEOF());
    EXPECT_EQ(m_query.RecordCount(), c.otherWrites ? 199 : 198) << "fetching went on lazily";
    EXPECT_EQ(fileRows(file, "SELECT count(*) FROM test"),
              QStringList {c.otherWrites ? "199" : "198"});
}

INSTANTIATE_TEST_SUITE_P(Delete, OtherWriterTest,
                         testing::Values(JournalCase {"Wal", "wal", true},
                                         JournalCase {"RollbackJournal", "delete", false}),
                         CaseName());

} // namespace
