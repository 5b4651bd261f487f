/*
 * Drives the main window against a temporary database. The file helpers reach that database
 * through SQLite directly, on a connection of their own, so a test can prepare or check data
 * independently of the window's query. The window helpers build on each other: OpenOn makes the
 * file, opens the query and only then shows the window, and the helpers for text, keys and
 * positions work on the grid in that state.
 */
#include "app_fixture.h"

#include "data/DataError.h"
#include "data/DisplayText.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>

namespace apptest {

namespace {

// Opens the file with SQLite; a second user of the database waits for locks a little.
sqlite3 *OpenFile(const std::filesystem::path &file, int flags)
{
    // The caller owns the returned handle and must close it; nullptr means the test has already
    // been marked as failed.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db);
        // SQLite usually hands out a handle even when opening fails. It carries the error message
        // and still has to be closed.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    return db;
}

void RunScript(const std::filesystem::path &file, const std::string &script, int flags)
{
    sqlite3 *db = OpenFile(file, flags);
    if (!db)
        return;
    char *error = nullptr;
    const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
    // Copied because the message belongs to SQLite and is freed on the next line, before the
    // expectation prints it.
    const std::string problem = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    EXPECT_EQ(rc, SQLITE_OK) << problem << "\nin:\n" << script;
}

} // namespace

void MakeDatabase(const std::filesystem::path &file, const std::string &script)
{
    RunScript(file, script, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void Execute(const std::filesystem::path &file, const std::string &sql)
{
    // Without the create flag, a wrong path fails here instead of quietly making an empty
    // database.
    RunScript(file, sql, SQLITE_OPEN_READWRITE);
}

QStringList Rows(const std::filesystem::path &file, const std::string &sql)
{
    QStringList rows;
    sqlite3 *db = OpenFile(file, SQLITE_OPEN_READONLY);
    if (!db)
        return rows;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in: " << sql;
        sqlite3_close(db);
        return rows;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList values;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            // A null pointer means SQL NULL, while an empty text gives a valid pointer and an
            // empty value. Numbers are converted to text, so the row (1, 'row 1') becomes "1|row
            // 1".
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            values << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        rows << values.join(u'|');
    }
    // Finalized before the close, since sqlite3_close refuses a connection that still has
    // statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::string NumberedRows(int count)
{
    std::string script = "CREATE TABLE test (id LONG PRIMARY KEY, name TEXT(20));\n";
    // The recursion starts with row 1 before any test, so a count of 0 needs this check to leave
    // the table empty. For 3, `i < 3` lets 1 and 2 produce 2 and 3, then stops.
    if (count > 0)
        script += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
            + std::to_string(count) + ")\nINSERT INTO test SELECT i, 'row ' || i FROM n;\n";
    return script;
}

int CountPixels(const QImage &image, const QRect &rect, const QColor &colour)
{
    int count = 0;
    // Parts outside the image are not counted; with no overlap the rectangle is empty and the
    // loops do not run.
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (SameColour(image.pixelColor(x, y), colour))
                ++count;
        }
    }
    return count;
}

QRect ScrollBarPart(const QScrollBar &bar, int subControl)
{
    // The same option the bar gives the style when it paints and hit-tests itself.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    // initFrom knows only about widgets in general, so the orientation flag has to be added by
    // hand.
    if (bar.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                       static_cast<QStyle::SubControl>(subControl), &bar);
}

WindowTest::WindowTest() : m_form(std::make_unique<TForm1>())
{
    // The start-up connection reads Connect.ini beside the executable; these tests open the
    // query on their own database instead, so showing the window must not connect again.
    m_form->OnShow = nullptr;
}

WindowTest::~WindowTest()
{
    m_form.reset(); // closes the query and the connection before the folder goes
}

std::filesystem::path WindowTest::CreateDatabase(const std::string &script)
{
    const std::filesystem::path file = m_dir.path() / "test.db";
    MakeDatabase(file, script);
    return file;
}

void WindowTest::OpenQuery(const std::filesystem::path &file)
{
    ASSERT_NE(std::getenv("ODBCSYSINI"), nullptr)
        << "ODBCSYSINI must point at the build's odbc folder (CTest sets it)";
    m_db = file;
    m_form->FDConnection1->Params
        = {QStringLiteral("DriverID=MSAcc"),
           QStringLiteral("Database=") + QString::fromStdString(file.string())};
    // A database error becomes a test failure that shows its message.
    try {
        m_form->FDConnection1->SetConnected(true);
        m_form->FDQuery1->Open();
    } catch (const data::EFDException &e) {
        FAIL() << e.Message().toStdString();
    }
    ASSERT_TRUE(Query().Active());
}

void WindowTest::ShowAndActivate()
{
    m_form->show();
    m_form->activateWindow();
    QApplication::setActiveWindow(m_form.get());
    // Activation comes from the window system some time after the request. The grid can only
    // report focus once its window is active, so setting and checking it waits until then.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    Grid().setFocus();
    ASSERT_TRUE(Grid().hasFocus());
}

void WindowTest::OpenOn(const std::string &script)
{
    // A fatal assertion leaves only the function it stands in. This wrapper makes a failure in
    // OpenQuery end OpenOn too, before a window without data is shown.
    ASSERT_NO_FATAL_FAILURE(OpenQuery(CreateDatabase(script)));
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
}

QWidget &WindowTest::Viewport() const
{
    return *Grid().viewport();
}

int WindowTest::RecNo() const
{
    return Query().RecNo();
}

int WindowTest::RecordCount() const
{
    return Query().RecordCount();
}

QString WindowTest::Text(int recNo, int field) const
{
    const data::TFDQuery &query = Query();
    // A missing record or field gives a marker such as "<no record 7>", so a failed comparison
    // names the record instead of reading past the data.
    if (recNo < 1 || recNo > query.RecordCount() || field >= query.FieldCount())
        return QStringLiteral("<no record %1>").arg(recNo);
    const data::TField &info = query.Fields()[static_cast<size_t>(field)];
    return data::DisplayText(info, query.Records(), recNo - 1, field, QLocale::system());
}

void WindowTest::Key(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(&Grid(), static_cast<Qt::Key>(key), modifiers);
}

// `row` counts from the first visible row, not from the first record. The point is in viewport
// coordinates, as for the two helpers below, so mouse events at it belong to Viewport() and not to
// Grid().
QPoint WindowTest::CellCentre(int column, int row) const
{
    return Grid().Geometry().CellRect(column, row).center();
}

QPoint WindowTest::IndicatorCentre(int row) const
{
    return Grid().Geometry().IndicatorRect(row).center();
}

QPoint WindowTest::TitleCentre(int column) const
{
    return Grid().Geometry().TitleRect(column).center();
}

QImage WindowTest::GrabViewport() const
{
    // The whole grid as it paints itself, cut down to the viewport.
    const QImage grid = Grid().grab().toImage();
    // The grab includes what surrounds the viewport, such as frame and scroll bars. The viewport's
    // geometry is relative to the grid, so the copy moves its top left corner to (0, 0), where the
    // Centre helpers' points fit.
    return grid.copy(Viewport().geometry());
}

} // namespace apptest
