/*
 * Builds a form's components in two passes: first each is created as the form's child and given
 * its name and values, then the references between them are looked up by name. The connection is
 * created last, so no binding may move above it. A name that matches no child makes findChild
 * return nullptr, and that is what gets bound.
 */
#include "ui/LayoutLoader.h"

#include "data/FDConnection.h"
#include "data/FDQuery.h"
#include "ui/DBGrid.h"
#include "ui/DataSource.h"
#include "ui/Form.h"
#include "ui/Scaling.h"

#include <QFont>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace ui {

QFont LayoutFont(const FontSpec &spec, int dpi, int pixelsPerInch)
{
    QFont font(spec.family);
    // The sign is dropped after scaling: -16 at 96 becomes -24 at 144, so 24 pixels. The minimum
    // of 1 is there because Qt rejects a pixel size of 0.
    if (spec.height != 0)
        font.setPixelSize(std::max(1, std::abs(ScaleMeasure(spec.height, dpi, pixelsPerInch))));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    return font;
}

void LoadComponents(TForm &form, const FormLayout &layout)
{
    auto *query = new data::TFDQuery(&form);
    query->setObjectName(layout.query.name);
    query->SQL = layout.query.sql;

    auto *source = new TDataSource(&form);
    source->setObjectName(layout.dataSource.name);

    auto *grid = new TDBGrid(&form);
    grid->setObjectName(layout.grid.name);
    // Fixed: resizing the window leaves it in place.
    grid->setGeometry(ScaleBounds(layout.grid.bounds, form.Dpi(), layout.pixelsPerInch));
    grid->Options = layout.grid.options;
    grid->ReadOnly = layout.grid.readOnly;
    grid->SetDpi(form.Dpi());
    grid->SetTitleFont(LayoutFont(layout.grid.titleFont, form.Dpi(), layout.pixelsPerInch));

    auto *connection = new data::TFDConnection(&form);
    connection->setObjectName(layout.connection.name);

    // The names bind the chain once everything exists.
    query->Connection = form.findChild<data::TFDConnection *>(layout.query.connection);
    source->SetDataSet(form.findChild<data::TFDQuery *>(layout.dataSource.dataSet));
    grid->SetDataSource(form.findChild<TDataSource *>(layout.grid.dataSource));
    grid->setFocus();
}

} // namespace ui
