// The connection string the layer hands to the driver manager: which Access driver it names,
// how the pairs are written, and how the parameter list is read.

#include "data_fixture.h"

#include "data/FDConnection.h"

namespace {

using data::TFDConnection;
using datatest::CaseName;
using datatest::PrintTo;

// ---- Choosing the Access driver among the installed ones ----------------------------------

struct ChooseCase {
    // Becomes the last part of the test's name through CaseName, so GoogleTest needs it unique
    // within the suite and made only of letters, digits and underscores.
    std::string name;
    QStringList installed;
    // Empty when no installed name is one the layer knows.
    QString chosen;
};

class ChooseAccessDriver : public ::testing::TestWithParam<ChooseCase> { };

TEST_P(ChooseAccessDriver, PicksTheMostPreferredInstalledName)
{
    // The list of installed drivers is passed in, so the result does not depend on the machine the
    // tests run on.
    EXPECT_EQ(TFDConnection::ChooseAccessDriver(GetParam().installed), GetParam().chosen);
}

// The cases fix this order of preference: the "(*.mdb, *.accdb)" name, the "(*.mdb)" name, the
// Portuguese one, the German one. Letter case aside, a name must match in full: a missing file
// pattern, a missing blank after the comma or an extra blank in front is enough to rule it out.
INSTANTIATE_TEST_SUITE_P(
    Installed, ChooseAccessDriver,
    ::testing::Values(
        ChooseCase {"NoneInstalled", {}, ""},
        ChooseCase {"OnlyOtherDrivers", {"SQLite3", "MDBTools", "PostgreSQL Unicode"}, ""},
        ChooseCase {"NearMissesDoNotCount",
                    {"Microsoft Access Driver", "Microsoft Access Driver (*.mdb,*.accdb)",
                     " Microsoft Access Driver (*.mdb)", "Microsoft Access Driver (*.accdb)"},
                    ""},
        ChooseCase {"OnlyChoice",
                    {"SQL Server", "Microsoft Access Driver (*.mdb)"},
                    "Microsoft Access Driver (*.mdb)"},
        // The order of preference wins over the order in which the drivers are listed.
        ChooseCase {"NewestNameFirst",
                    {"Microsoft Access-Treiber (*.mdb)", "Driver do Microsoft Access (*.mdb)",
                     "Microsoft Access Driver (*.mdb)", "Microsoft Access Driver (*.mdb, *.accdb)"},
                    "Microsoft Access Driver (*.mdb, *.accdb)"},
        ChooseCase {"OldNameBeforeLocalisedNames",
                    {"Microsoft Access-Treiber (*.mdb)", "Driver do Microsoft Access (*.mdb)",
                     "Microsoft Access Driver (*.mdb)"},
                    "Microsoft Access Driver (*.mdb)"},
        ChooseCase {"PortugueseBeforeGerman",
                    {"Microsoft Access-Treiber (*.mdb)", "Driver do Microsoft Access (*.mdb)"},
                    "Driver do Microsoft Access (*.mdb)"},
        ChooseCase {"GermanAlone",
                    {"Microsoft Access-Treiber (*.mdb)"},
                    "Microsoft Access-Treiber (*.mdb)"},
        // Letter case is ignored when comparing, and the name comes back as installed.
        ChooseCase {"CapitalsKeptAsInstalled",
                    {"MICROSOFT ACCESS DRIVER (*.MDB, *.ACCDB)"},
                    "MICROSOFT ACCESS DRIVER (*.MDB, *.ACCDB)"},
        ChooseCase {"SmallLettersStillPreferred",
                    {"Microsoft Access Driver (*.mdb)", "microsoft access driver (*.mdb, *.accdb)"},
                    "microsoft access driver (*.mdb, *.accdb)"}),
    CaseName());

// ---- Writing the connection string ---------------------------------------------------------

struct StringCase {
    std::string name;
    // Empty leaves the DRIVER pair out.
    QString driver;
    // Empty leaves the DBQ pair out.
    QString database;
    QString expected;
};

class AccessConnectionString : public ::testing::TestWithParam<StringCase> { };

TEST_P(AccessConnectionString, WritesThePairsInOrder)
{
    // The whole string is compared, so the order of the pairs, the separators and the lack of a
    // ";" at the end are all fixed.
    EXPECT_EQ(TFDConnection::AccessConnectionString(GetParam().driver, GetParam().database),
              GetParam().expected);
}

const QString kDriver = QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)");

// An empty driver or path drops its whole pair, and ExtendedAnsiSQL=1 comes last in each case.
// Bracing "{x}y.db" adds an outer pair and doubles the inner "}" but not the inner "{", which
// gives "{{x}}y.db}". "/tmp/{x}/b}.mdb" has braces too, but no ";" and none at its start, so it
// stays as it is. The path with "%1" would come out wrong if the pairs were put together by
// chained QString::arg calls, which would take it for a placeholder.
INSTANTIATE_TEST_SUITE_P(
    Pairs, AccessConnectionString,
    ::testing::Values(
        StringCase {"DriverAndDatabase", kDriver, "/srv/data/shop.accdb",
                    "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=/srv/data/shop.accdb;"
                    "ExtendedAnsiSQL=1"},
        StringCase {"NoDriverInstalled", "", "/srv/data/shop.accdb",
                    "DBQ=/srv/data/shop.accdb;ExtendedAnsiSQL=1"},
        StringCase {"EmptyPath", kDriver, "",
                    "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};ExtendedAnsiSQL=1"},
        StringCase {"NeitherDriverNorPath", "", "", "ExtendedAnsiSQL=1"},
        // The path goes to the driver as written, unless the driver would then open another
        // file: a ";" would end the path, a leading "{" would start a braced value. Only such a
        // path is braced, its "}" doubled.
        StringCase {"PathWithSpaces", kDriver, "/home/user/My Documents/base 1.mdb",
                    "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};"
                    "DBQ=/home/user/My Documents/base 1.mdb;ExtendedAnsiSQL=1"},
        StringCase {"PathWithSemicolonBraced", "", "/tmp/a;b}.mdb",
                    "DBQ={/tmp/a;b}}.mdb};ExtendedAnsiSQL=1"},
        StringCase {"PathStartingWithBraceBraced", "", "{x}y.db",
                    "DBQ={{x}}y.db};ExtendedAnsiSQL=1"},
        StringCase {"PathStartingWithBlankAndBraceBraced", "", " {x",
                    "DBQ={ {x};ExtendedAnsiSQL=1"},
        StringCase {"PathWithBraces", "", "/tmp/{x}/b}.mdb",
                    "DBQ=/tmp/{x}/b}.mdb;ExtendedAnsiSQL=1"},
        StringCase {"PathWithEqualsAndPercent", "", "/tmp/a=b/%1.mdb",
                    "DBQ=/tmp/a=b/%1.mdb;ExtendedAnsiSQL=1"},
        StringCase {"RelativePath", "", "data/base.mdb", "DBQ=data/base.mdb;ExtendedAnsiSQL=1"},
        StringCase {"BlanksAroundPathKept", "", " /tmp/a.mdb ",
                    "DBQ= /tmp/a.mdb ;ExtendedAnsiSQL=1"},
        StringCase {"DriverWrittenAsGiven", "microsoft access driver (*.mdb)", "/x.mdb",
                    "DRIVER={microsoft access driver (*.mdb)};DBQ=/x.mdb;ExtendedAnsiSQL=1"}),
    CaseName());

// ---- Reading the parameter list ------------------------------------------------------------

TEST(ConnectionParams, ValueOfTheFirstMatchingNameIgnoringCase)
{
    TFDConnection connection;
    // The last line repeats the Database name in small letters with another path, so a lookup that
    // took the last match, or minded letter case, would show.
    connection.Params = {"DriverID=MSAcc", "Database=/data/a=b.mdb", "Empty=", "NoEquals",
                         "database=/second.mdb"};
    EXPECT_EQ(connection.ParamValue("DriverID"), "MSAcc");
    EXPECT_EQ(connection.ParamValue("DRIVERID"), "MSAcc");
    // The value runs from the first "=" to the end of the line.
    EXPECT_EQ(connection.ParamValue("Database"), "/data/a=b.mdb");
    EXPECT_EQ(connection.ParamValue("Empty"), "");
    // A line without "=", an empty value and a name that is not in the list all read as empty, so
    // a caller cannot tell them apart by the value.
    EXPECT_EQ(connection.ParamValue("NoEquals"), "");
    EXPECT_EQ(connection.ParamValue("Password"), "");
    // "Data" is only the beginning of "Database": the name must match up to the "=", not just as a
    // prefix.
    EXPECT_EQ(connection.ParamValue("Data"), "");
}

TEST(ConnectionParams, AccessStringNamesTheRegisteredDriverAndThePath)
{
    TFDConnection connection;
    // The ";" in this path makes ConnectionString brace it, as AccessConnectionString does in the
    // cases above.
    datatest::setViewerParams(connection, "/home/user/My Documents/db;1.accdb");
    // The parameters hold only the ID MSAcc, not a driver name; ConnectionString finds the name
    // itself.
    EXPECT_EQ(connection.ConnectionString(),
              "DRIVER={" + datatest::kRegisteredDriver
                  + "};DBQ={/home/user/My Documents/db;1.accdb};ExtendedAnsiSQL=1");
    // Building the string does not open the connection.
    EXPECT_FALSE(connection.Connected());
}

TEST(ConnectionParams, EmptyDatabaseLeavesDbqOut)
{
    TFDConnection connection;
    // The list still gets a "Database=" line, with nothing after the "=". It must drop the pair,
    // not write "DBQ=;".
    datatest::setViewerParams(connection, "");
    EXPECT_EQ(connection.ConnectionString(),
              "DRIVER={" + datatest::kRegisteredDriver + "};ExtendedAnsiSQL=1");
}

struct DriverIdCase {
    std::string name;
    QStringList params;
};

class UnknownDriverId : public ::testing::TestWithParam<DriverIdCase> { };

TEST_P(UnknownDriverId, ConnectingFailsWithTheLayersErrorAndNoConnection)
{
    TFDConnection connection;
    connection.Params = GetParam().params;
    // Setting the parameters raises no error; the ID is judged when the connection is opened.
    const datatest::Failure failure = datatest::failureOf([&] { connection.SetConnected(true); });
    ASSERT_TRUE(failure.thrown);
    // The error is the layer's own, not one from the driver, so it is not an EFDDBEngineException
    // and carries no SQLSTATE.
    EXPECT_FALSE(failure.engine);
    EXPECT_EQ(failure.code, data::erUnknownDriverID);
    // Only the prefix with the number is compared, so the wording after it may change.
    EXPECT_TRUE(failure.message.startsWith("[DataAccess]-200. ")) << failure.message.toStdString();
    EXPECT_FALSE(connection.Connected());
}

// A wrong, missing or empty ID and an empty list must all end in the same error. The first three
// cases do name a database, which shows that a path alone does not make the layer assume a driver.
INSTANTIATE_TEST_SUITE_P(
    Params, UnknownDriverId,
    ::testing::Values(DriverIdCase {"OtherDriver", {"DriverID=ODBC", "Database=/tmp/x.mdb"}},
                      DriverIdCase {"Missing", {"Database=/tmp/x.mdb"}},
                      DriverIdCase {"Empty", {"DriverID=", "Database=/tmp/x.mdb"}},
                      DriverIdCase {"NoParams", {}}),
    CaseName());

} // namespace
