#pragma once

#include <QColor>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace ui {

// A window's or control's font as the layout stores it. A negative height is a character
// height in pixels at 96 pixels per inch (-16 is 12 points); the face is looked up by name.
struct FontSpec {
    QString family = QStringLiteral("Times New Roman");
    int height = -16;
    QPalette::ColorRole color = QPalette::WindowText;
    bool bold = false;
    bool italic = false;
};

// The grid's options, as flags of one set.
enum GridOption : unsigned {
    dgEditing = 1u << 0,
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,
    dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4,
    dgColLines = 1u << 5,
    dgRowLines = 1u << 6,
    dgTabs = 1u << 7,
    dgRowSelect = 1u << 8,
    dgAlwaysShowSelection = 1u << 9,
    dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11,
    dgMultiSelect = 1u << 12,
    dgTitleClick = 1u << 13,
    dgTitleHotTrack = 1u << 14,
};

struct GridLayout {
    QString name;
    QRect bounds; // left, top, width, height at 96 pixels per inch; not anchored
    QString dataSource;
    int tabOrder = 0;
    bool parentFont = true; // the grid uses the window's font
    FontSpec titleFont;
    unsigned options = 0;
    bool readOnly = false;
};

struct DataSourceLayout {
    QString name;
    QString dataSet;
};

struct QueryLayout {
    QString name;
    QString connection;
    QStringList sql; // the statement's lines, joined by CR LF when it runs
};

struct ConnectionLayout {
    QString name; // nothing else is stored: no parameters, not connected, login prompt on
};

enum class FormPosition { Designed, ScreenCenter };

// Everything the stored layout of a window holds. The window is created hidden from it.
struct FormLayout {
    QString name;
    QString caption;
    QSize clientSize; // at 96 pixels per inch
    QPoint storedPosition {0, 0}; // never used: the position rule below decides
    FormPosition position = FormPosition::ScreenCenter;
    QPalette::ColorRole color = QPalette::Button; // the button-face colour
    FontSpec font;
    int pixelsPerInch = 96;
    int textHeight = 19; // stored with the layout; plays no part
    QString onShow; // the name of the show-event handler

    // The components, in the order they are created.
    QueryLayout query;
    DataSourceLayout dataSource;
    GridLayout grid;
    ConnectionLayout connection;
};

} // namespace ui
