#include "data/FDConnection.h"

#include "data/DataError.h"

namespace data {

namespace {

// The driver is chosen once per process, at the first connection.
const QString &chosenAccessDriver()
{
    static const QString chosen = TFDConnection::ChooseAccessDriver(odbc::installedDrivers());
    return chosen;
}

} // namespace

TFDConnection::TFDConnection(QObject *owner) : QObject(owner) { }

TFDConnection::~TFDConnection()
{
    SetConnected(false);
}

const QStringList &TFDConnection::AccessDriverNames()
{
    static const QStringList names = {
        QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)"),
        QStringLiteral("Microsoft Access Driver (*.mdb)"),
        QStringLiteral("Driver do Microsoft Access (*.mdb)"),
        QStringLiteral("Microsoft Access-Treiber (*.mdb)"),
    };
    return names;
}

QString TFDConnection::ChooseAccessDriver(const QStringList &installed)
{
    for (const QString &preferred : AccessDriverNames()) {
        for (const QString &name : installed) {
            if (name.compare(preferred, Qt::CaseInsensitive) == 0)
                return name;
        }
    }
    return {};
}

QString TFDConnection::AccessConnectionString(const QString &driver, const QString &database)
{
    QStringList pairs;
    if (!driver.isEmpty())
        pairs.append(QStringLiteral("DRIVER={%1}").arg(driver));
    if (!database.isEmpty()) {
        // The path goes as written unless the driver would read it differently: a ";" would
        // end it early and a leading "{" would start a braced value, so that another file
        // opened. Such a path is braced, with "}" doubled, as ODBC reads braced values.
        const bool needsBraces = database.contains(QLatin1Char(';'))
            || database.trimmed().startsWith(QLatin1Char('{'));
        if (needsBraces) {
            QString escaped = database;
            escaped.replace(QLatin1Char('}'), QLatin1String("}}"));
            pairs.append(QStringLiteral("DBQ={") + escaped + QLatin1Char('}'));
        } else {
            pairs.append(QStringLiteral("DBQ=") + database);
        }
    }
    pairs.append(QStringLiteral("ExtendedAnsiSQL=1"));
    return pairs.join(QLatin1Char(';'));
}

QString TFDConnection::ParamValue(const QString &name) const
{
    for (const QString &line : Params) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0 && line.left(equals).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1);
    }
    return {};
}

QString TFDConnection::ConnectionString() const
{
    const QString driverId = ParamValue(QStringLiteral("DriverID"));
    if (driverId.compare(QStringLiteral("MSAcc"), Qt::CaseInsensitive) != 0)
        throw EFDException(erUnknownDriverID,
                           QStringLiteral("Driver ID \"%1\" is not known.").arg(driverId));
    return AccessConnectionString(chosenAccessDriver(), ParamValue(QStringLiteral("Database")));
}

void TFDConnection::SetConnected(bool value)
{
    if (value == Connected())
        return;
    if (!value) {
        emit disconnecting();
        SQLDisconnect(m_dbc.get());
        m_dbc.reset();
        return;
    }
    const QString text = ConnectionString();
    odbc::Handle dbc(SQL_HANDLE_DBC, odbc::environment());
    std::u16string in = odbc::wide(text);
    // No window and no prompt: the string holds everything, and what is missing is an error.
    // The completed string is not asked for: an ANSI driver may leave it unterminated, and the
    // driver manager then reads past its end while converting it.
    dbc.check(SQLDriverConnectW(dbc.get(), nullptr, odbc::wideData(in), SQL_NTS, nullptr, 0,
                                nullptr, SQL_DRIVER_NOPROMPT),
              "SQLDriverConnect");
    m_dbc = std::move(dbc);
}

} // namespace data
