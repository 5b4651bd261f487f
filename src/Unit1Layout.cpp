// The stored layout of the main window: every value the window and its components are
// created with. Sizes are pixels at 96 pixels per inch; the window scales them to the DPI of
// its screen.

#include "Unit1.h"

const ui::FormLayout &Form1Layout()
{
    static const ui::FormLayout layout = [] {
        ui::FormLayout form;
        form.name = QStringLiteral("Form1");
        form.caption = QStringLiteral("Form1");
        form.clientSize = QSize(785, 439);
        form.storedPosition = QPoint(0, 0);
        form.position = ui::FormPosition::ScreenCenter;
        form.color = QPalette::Button;
        form.font = {QStringLiteral("Times New Roman"), -16, QPalette::WindowText, false, false};
        form.pixelsPerInch = 96;
        form.textHeight = 19;
        form.onShow = QStringLiteral("FormShow");

        form.query.name = QStringLiteral("FDQuery1");
        form.query.connection = QStringLiteral("FDConnection1");
        form.query.sql = {QStringLiteral("select * "), QStringLiteral("from test")};

        form.dataSource.name = QStringLiteral("DataSource1");
        form.dataSource.dataSet = QStringLiteral("FDQuery1");

        form.grid.name = QStringLiteral("DBGrid1");
        form.grid.bounds = QRect(48, 56, 673, 329);
        form.grid.dataSource = QStringLiteral("DataSource1");
        form.grid.tabOrder = 0;
        form.grid.parentFont = true;
        form.grid.titleFont
            = {QStringLiteral("Times New Roman"), -16, QPalette::WindowText, false, false};
        form.grid.options = ui::dgTitles | ui::dgIndicator | ui::dgColumnResize | ui::dgColLines
            | ui::dgRowLines | ui::dgTabs | ui::dgRowSelect | ui::dgConfirmDelete
            | ui::dgCancelOnExit | ui::dgTitleClick | ui::dgTitleHotTrack;
        form.grid.readOnly = false;

        form.connection.name = QStringLiteral("FDConnection1");
        return form;
    }();
    return layout;
}
