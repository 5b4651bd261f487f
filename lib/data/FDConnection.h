#pragma once

#include "data/Odbc.h"

#include <QObject>
#include <QStringList>

namespace data {

// A database connection, set up by a list of "Name=Value" parameters. Driver ID "MSAcc"
// connects through the installed Access ODBC driver, without ever prompting.
class TFDConnection : public QObject {
    Q_OBJECT
public:
    explicit TFDConnection(QObject *owner = nullptr);
    ~TFDConnection() override;

    QStringList Params;
    // Kept for compatibility; connecting never prompts, whatever it says.
    bool LoginPrompt = true;

    bool Connected() const { return static_cast<bool>(m_dbc); }
    // Connects or disconnects. Connecting throws an EFDException on any failure.
    void SetConnected(bool value);
    SQLHDBC Handle() const { return m_dbc.get(); }

    // The value of the first parameter called `name` (letter case ignored), or "".
    QString ParamValue(const QString &name) const;
    // The connection string that connecting would hand to the driver manager.
    QString ConnectionString() const;

    // The Access driver names, in order of preference.
    static const QStringList &AccessDriverNames();
    // The first preferred name among `installed` (compared without regard to letter case),
    // written as `installed` writes it; "" when none is installed.
    static QString ChooseAccessDriver(const QStringList &installed);
    // "DRIVER={driver};DBQ=database;ExtendedAnsiSQL=1", leaving out DRIVER when `driver` is
    // empty and DBQ when `database` is. The path is passed unchanged, except that a path the
    // driver would otherwise cut or misread (one holding ";" or starting with "{") is braced.
    static QString AccessConnectionString(const QString &driver, const QString &database);

signals:
    // Sent before the connection closes, so that queries on it can close first.
    void disconnecting();

private:
    odbc::Handle m_dbc;
};

} // namespace data
