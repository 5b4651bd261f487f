#pragma once

#include "data/FDConnection.h"
#include "data/FDQuery.h"
#include "ui/DBGrid.h"
#include "ui/DataSource.h"
#include "ui/Form.h"

// The main window: a grid that lists table `test` of the database named in Connect.ini.
class TForm1 : public ui::TForm {
    Q_OBJECT
public:
    // Bound by name from the stored layout when the window is created.
    data::TFDQuery *FDQuery1 = nullptr;
    ui::TDataSource *DataSource1 = nullptr;
    ui::TDBGrid *DBGrid1 = nullptr;
    data::TFDConnection *FDConnection1 = nullptr;
    void FormShow(QObject *Sender);

    TForm1();
    // Reads the database path, connects and opens the query. Any failure shows the one error
    // message and ends the application; nothing escapes.
    void Connect();
};

extern TForm1 *Form1;

// The window's stored layout.
const ui::FormLayout &Form1Layout();
