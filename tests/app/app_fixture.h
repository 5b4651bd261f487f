#pragma once

// Shared fixture of the main window's tests: a temporary folder with a database made from a
// small SQL script, the main window with its query opened on that database, and helpers that
// drive the grid and read what it shows.

#include "Unit1.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

class QScrollBar;

// Lets GoogleTest print a QString in a failure message.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x "
         << rect.height() << ")";
}

inline void PrintTo(const QPoint &point, std::ostream *out)
{
    *out << "QPoint(" << point.x() << ", " << point.y() << ")";
}

inline void PrintTo(const QSize &size, std::ostream *out)
{
    *out << "QSize(" << size.width() << " x " << size.height() << ")";
}

namespace apptest {

// Prints a test case by its name. Brought into a test file's namespace with
// `using apptest::PrintTo;`, it is found for every case struct with a `name`.
template <class Case>
requires requires(const Case &c)
{
    c.name;
}
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

using testsupport::TempDir;

// Runs `script` on a new SQLite file; fails the test on error.
void MakeDatabase(const std::filesystem::path &file, const std::string &script);
// Runs a statement on the file through SQLite itself, as another user of the database would.
void Execute(const std::filesystem::path &file, const std::string &sql);
// The rows of a query run through SQLite itself, each row's values joined by "|" (NULL as
// "NULL"), one string per row.
QStringList Rows(const std::filesystem::path &file, const std::string &sql);

// Table `test` (id LONG PRIMARY KEY, name TEXT(20)) with rows 1..count named "row <id>".
std::string NumberedRows(int count);

// Names each case of a parameterised test after its `name` field.
struct CaseName {
    template <class Param> std::string operator()(const testing::TestParamInfo<Param> &info) const
    {
        return info.param.name;
    }
};

// Whether two colours are the same opaque colour.
inline bool SameColour(const QColor &a, const QColor &b)
{
    return a.rgb() == b.rgb();
}
// How many pixels of `rect` in `image` have colour `colour`.
int CountPixels(const QImage &image, const QRect &rect, const QColor &colour);

// A part of a scroll bar (an arrow, the thumb, the groove beside it), in the bar's own
// coordinates, as the style lays it out.
QRect ScrollBarPart(const QScrollBar &bar, int subControl);

// The main window, created as the program creates it, with its query opened on a fixture
// database. The window is shown and active, and the grid has the focus.
class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // Makes <temp>/test.db from the script and returns its path.
    std::filesystem::path CreateDatabase(const std::string &script);
    // Gives the connection the viewer's two parameters for `file`, connects and opens the
    // query; fails the test on any error.
    void OpenQuery(const std::filesystem::path &file);
    // Shows the window, makes it the active one and waits until it is.
    void ShowAndActivate();
    // CreateDatabase, OpenQuery and ShowAndActivate.
    void OpenOn(const std::string &script);

    ui::TDBGrid &Grid() const { return *m_form->DBGrid1; }
    data::TFDQuery &Query() const { return *m_form->FDQuery1; }
    QWidget &Viewport() const;
    int RecNo() const;
    int RecordCount() const;
    // The display text of field `field` in record `recNo` (1-based), as the grid shows it.
    QString Text(int recNo, int field = 0) const;
    // The display text of field `field` in the current record.
    QString CurrentText(int field = 0) const { return Text(RecNo(), field); }

    // A key pressed and released on the grid.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Where things lie in the grid's viewport.
    QPoint CellCentre(int column, int row) const;
    QPoint IndicatorCentre(int row) const;
    QPoint TitleCentre(int column) const;
    // The viewport as painted, in its own coordinates.
    QImage GrabViewport() const;

    TempDir m_dir;
    std::filesystem::path m_db;
    std::unique_ptr<TForm1> m_form;
};

} // namespace apptest
