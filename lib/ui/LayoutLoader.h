#pragma once

#include "ui/FormLayout.h"

class QFont;

namespace ui {

class TForm;

// Creates a window's components from its stored layout, as children named after the layout,
// in the layout's order, and then binds them by name: the grid to its data source, the data
// source to its query and the query to its connection. Their measures are scaled from the
// layout's resolution to the form's DPI.
void LoadComponents(TForm &form, const FormLayout &layout);

// A stored font, its height scaled from `pixelsPerInch` to `dpi`. A negative height is the
// character height, which is what a pixel size means to Qt; a positive one includes the
// internal leading, for which the pixel size is the closest fit. Height 0 keeps Qt's default
// size.
QFont LayoutFont(const FontSpec &spec, int dpi, int pixelsPerInch);

} // namespace ui
