#pragma once

#include "ui/FormLayout.h"

class QWidget;

namespace ui {

// Creates a window's components from its stored layout, as children named after the layout,
// in the layout's order, and then binds them by name: the grid to its data source, the data
// source to its query and the query to its connection.
void LoadComponents(QWidget &form, const FormLayout &layout);

// A stored font at the display's scale: a negative height is a pixel height at 96 DPI.
QFont LayoutFont(const FontSpec &spec);

} // namespace ui
