/*
 * Fills the main window from its stored layout and connects it to its database when OnShow calls
 * FormShow, not during construction. That leaves a gap in which a caller can replace or clear the
 * handler before the window is shown.
 */
#include "Unit1.h"

#include "rtl/ExecutablePath.h"
#include "rtl/IniFile.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/LayoutLoader.h"

TForm1 *Form1 = nullptr;

// The settings reader, alive only while Connect runs.
static rtl::TIniFile *Ini = nullptr;

TForm1::TForm1() : ui::TForm(Form1Layout())
{
    // Must come before the lookups below, which find the components by the names given here.
    ui::LoadComponents(*this, Form1Layout());
    FDQuery1 = Component<data::TFDQuery>(QStringLiteral("FDQuery1"));
    DataSource1 = Component<ui::TDataSource>(QStringLiteral("DataSource1"));
    DBGrid1 = Component<ui::TDBGrid>(QStringLiteral("DBGrid1"));
    FDConnection1 = Component<data::TFDConnection>(QStringLiteral("FDConnection1"));
    OnShow = [this](QObject *sender) { FormShow(sender); };
}

void TForm1::FormShow(QObject *)
{
    Connect();
}

void TForm1::Connect()
{
    try {
        const QString settingsPath = rtl::ExecutableDirectory() + QStringLiteral("Connect.ini");
        Ini = new rtl::TIniFile(settingsPath);
        // Disconnected first, so that the parameters are not replaced under an open connection.
        FDConnection1->SetConnected(false);
        FDConnection1->Params.clear();
        FDConnection1->Params.append(QStringLiteral("DriverID=MSAcc"));
        const QString database
            = Ini->ReadString(QStringLiteral("Database"), QStringLiteral("MyDatabase"), QString());
        FDConnection1->Params.append(QStringLiteral("Database=") + database);
        FDConnection1->SetConnected(true);
        FDQuery1->Open();
        delete Ini;
        Ini = nullptr;
    } catch (...) {
        ui::ShowErrorTaskDialog(
            QStringLiteral("Ошибка!!! программа не может подключится к базе данных"));
        // If creating the reader threw, Ini is still nullptr and this delete does nothing.
        delete Ini;
        Ini = nullptr;
        ui::Application->Terminate();
    }
}
