#include "ui/LayoutLoader.h"

#include "data/FDConnection.h"
#include "data/FDQuery.h"
#include "ui/DBGrid.h"
#include "ui/DataSource.h"

#include <QFont>
#include <QWidget>

namespace ui {

QFont LayoutFont(const FontSpec &spec)
{
    QFont font(spec.family);
    if (spec.height < 0)
        font.setPixelSize(-spec.height);
    else
        font.setPointSize(spec.height);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    return font;
}

void LoadComponents(QWidget &form, const FormLayout &layout)
{
    auto *query = new data::TFDQuery(&form);
    query->setObjectName(layout.query.name);
    query->SQL = layout.query.sql;

    auto *source = new TDataSource(&form);
    source->setObjectName(layout.dataSource.name);

    auto *grid = new TDBGrid(&form);
    grid->setObjectName(layout.grid.name);
    grid->setGeometry(layout.grid.bounds); // fixed: resizing the window leaves it in place
    grid->Options = layout.grid.options;
    grid->ReadOnly = layout.grid.readOnly;
    grid->SetTitleFont(LayoutFont(layout.grid.titleFont));

    auto *connection = new data::TFDConnection(&form);
    connection->setObjectName(layout.connection.name);

    // The names bind the chain once everything exists.
    query->Connection = form.findChild<data::TFDConnection *>(layout.query.connection);
    source->SetDataSet(form.findChild<data::TFDQuery *>(layout.dataSource.dataSet));
    grid->SetDataSource(form.findChild<TDataSource *>(layout.grid.dataSource));
    grid->setFocus();
}

} // namespace ui
