#pragma once

#include "ui/DataSource.h"
#include "ui/FormLayout.h"
#include "ui/GridGeometry.h"
#include "ui/GridInput.h"
#include "ui/GridPainter.h"
#include "ui/Scaling.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>

namespace ui {

// A data-aware grid that browses the records of its data source's data set, a whole row at a
// time. It shows one column per field, fetches more records only as it needs them, and never
// edits. Geometry, painting and input each live in their own class.
class TDBGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *source);
    data::TFDQuery *Query() const;

    unsigned Options = dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs
        | dgConfirmDelete | dgCancelOnExit;
    bool ReadOnly = false;
    const QFont &TitleFont() const { return m_titleFont; }
    void SetTitleFont(const QFont &font);

    // The DPI the grid's own measures (indicator column, text insets, sizing zone) are scaled
    // to; 96 until set. Setting it scales those measures, the title font and the widths of the
    // columns from the DPI before; the grid's bounds and its inherited font are its window's
    // to scale.
    int Dpi() const { return m_dpi; }
    void SetDpi(int dpi);

    GridGeometry &Geometry() { return m_geometry; }
    const GridGeometry &Geometry() const { return m_geometry; }
    int TopRecNo() const { return m_topRecNo; }
    int VisibleRows() const { return m_geometry.VisibleRows(); }
    int HotTitle() const { return m_hotTitle; }
    int PressedTitle() const { return m_pressedTitle; }

    // Moves the current record, fetching as needed, and keeps it in view.
    void MoveTo(int recNo);
    void MoveBy(int delta);
    void GoLast();
    // Deletes the current record after the user confirms it, when the grid is not read-only,
    // a record is there and the query allows changes. A failure propagates to the caller.
    void DeleteCurrent();
    // Brings the first column back into view.
    void ShowFirstColumn();
    void SetHotTitle(int column);
    void SetPressedTitle(int column);
    void SetDropLine(int x);
    // Re-reads sizes after a column was sized or moved.
    void ColumnsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Brackets one user action: the scroll bars are set once when it ends, and a wait cursor
    // shown by its fetches stays up until then.
    class Action;

    void dataSetChanged();
    void recordsFetched();
    void currentChanged();
    void buildColumns();
    void updateMetrics();
    void layoutRows();
    void keepCurrentInView();
    void updateScrollBars();
    void verticalAction(int action);
    void scrollBarAction(int action);
    // Runs a move asked for through the vertical scroll bar. The thumb then shows the current
    // record again, even when the move failed, and the failure goes to the default error box.
    void scrollBarMove(const std::function<void()> &move);
    GridPaintState paintState() const;
    // Sets one of the looks the painter shows, and repaints when it changed.
    void repaintOnChange(int &state, int value);

    QPointer<TDataSource> m_dataSource;
    QFont m_titleFont;
    int m_dpi = kDesignDpi;
    GridGeometry m_geometry;
    GridPainter m_painter;
    GridInput m_input;
    int m_topRecNo = 1;
    int m_hotTitle = -1;
    int m_pressedTitle = -1;
    int m_dropLineX = -1;
    bool m_updatingScrollBars = false;
    int m_actionDepth = 0;
    bool m_scrollBarsStale = false;
};

} // namespace ui
