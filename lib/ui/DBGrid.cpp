#include "ui/DBGrid.h"

#include "data/FDQuery.h"
#include "data/WaitCursor.h"
#include "data/WidestValues.h"
#include "ui/Application.h"
#include "ui/DataSource.h"
#include "ui/Dialogs.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <exception>

namespace ui {

class TDBGrid::Action {
public:
    explicit Action(TDBGrid &grid) : m_grid(grid) { ++m_grid.m_actionDepth; }
    ~Action()
    {
        if (--m_grid.m_actionDepth == 0 && m_grid.m_scrollBarsStale)
            m_grid.updateScrollBars();
    }
    Action(const Action &) = delete;
    Action &operator=(const Action &) = delete;

private:
    TDBGrid &m_grid;
    data::WaitCursorBatch m_wait;
};

TDBGrid::TDBGrid(QWidget *parent) :
    QAbstractScrollArea(parent), m_painter(*viewport(), m_geometry), m_input(*this)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Dragging the thumb moves nothing until it is released.
    verticalScrollBar()->setTracking(false);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TDBGrid::verticalAction);
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        // Released at either end, the thumb means the first or the last record.
        const QScrollBar *bar = verticalScrollBar();
        scrollBarMove([&] {
            if (bar->sliderPosition() >= bar->maximum())
                GoLast();
            else
                MoveTo(bar->sliderPosition());
        });
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_updatingScrollBars)
            return;
        m_geometry.SetLeftColumn(value);
        viewport()->update();
    });
    m_titleFont = font();
    updateMetrics();
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(TDataSource *source)
{
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    if (source) {
        connect(source, &TDataSource::dataSetChanged, this, &TDBGrid::dataSetChanged);
        connect(source, &TDataSource::recordsFetched, this, &TDBGrid::recordsFetched);
        connect(source, &TDataSource::currentChanged, this, &TDBGrid::currentChanged);
    }
    dataSetChanged();
}

data::TFDQuery *TDBGrid::Query() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

void TDBGrid::SetTitleFont(const QFont &font)
{
    m_titleFont = font;
    updateMetrics();
    viewport()->update();
}

void TDBGrid::SetDpi(int dpi)
{
    if (dpi <= 0 || dpi == m_dpi)
        return;
    const int before = m_dpi;
    m_dpi = dpi;
    m_geometry.SetMeasures(GridMeasures::AtDpi(dpi));
    m_titleFont = ScaleFont(m_titleFont, dpi, before);
    for (GridColumn &column : m_geometry.Columns())
        column.width = std::max(1, ScaleMeasure(column.width, dpi, before));
    updateMetrics();
    layoutRows();
    viewport()->update();
}

void TDBGrid::updateMetrics()
{
    // A row is as high as the text "Wg" plus the cell's padding; the title row likewise in its
    // font.
    const int padding = m_geometry.Measures().cellPadding;
    const int rowHeight = QFontMetrics(font()).height() + padding;
    const int titleHeight = QFontMetrics(m_titleFont).height() + padding;
    m_geometry.SetMetrics(rowHeight, Options & dgTitles ? titleHeight : 0, 1);
}

void TDBGrid::buildColumns()
{
    auto &columns = m_geometry.Columns();
    columns.clear();
    const data::TFDQuery *query = Query();
    if (!query || !query->Active())
        return;
    const QFontMetrics cellMetrics(font());
    const QFontMetrics titleMetrics(m_titleFont);
    const int digit = cellMetrics.horizontalAdvance(QLatin1Char('0'));
    const GridMeasures &measures = m_geometry.Measures();
    const QLocale locale = QLocale::system();
    for (int f = 0; f < query->FieldCount(); ++f) {
        const data::TField &field = query->Fields()[static_cast<size_t>(f)];
        // A text column is as wide as its declared length in "0"s; a column of another kind
        // shows its widest usual value whole, between the cell's text insets.
        int width = digit * field.DisplayWidth() + measures.cellPadding;
        if (!field.IsText()) {
            width = 0;
            for (const QString &text : data::WidestDisplayTexts(field, locale))
                width = std::max(width, cellMetrics.horizontalAdvance(text));
            width += 2 * measures.textLeft;
        }
        const int title = titleMetrics.horizontalAdvance(field.FieldName) + measures.cellPadding;
        columns.push_back({f, std::max(width, title)});
    }
    m_geometry.SetLeftColumn(0);
}

void TDBGrid::dataSetChanged()
{
    const data::TFDQuery *query = Query();
    if (!query || !query->Active() || m_geometry.ColumnCount() != query->FieldCount())
        buildColumns();
    if (!query || !query->Active())
        m_topRecNo = 1;
    layoutRows();
    viewport()->update();
}

void TDBGrid::recordsFetched()
{
    updateScrollBars();
    viewport()->update();
}

void TDBGrid::currentChanged()
{
    keepCurrentInView();
    updateScrollBars();
    viewport()->update();
}

void TDBGrid::layoutRows()
{
    m_geometry.SetViewport(viewport()->size());
    if (data::TFDQuery *query = Query(); query && query->Active()) {
        // Fetch what the visible rows need, and no more. Laying out is no move of the user's:
        // a failed fetch leaves the rows it could read, values it could not read show as
        // errors, and the failure is reported when the user moves to the rows behind it.
        try {
            query->EnsureFetched(m_topRecNo + m_geometry.VisibleRows() - 1);
        } catch (const std::exception &) { }
        m_topRecNo = std::clamp(m_topRecNo, 1, std::max(1, query->RecordCount()));
    }
    keepCurrentInView();
    updateScrollBars();
}

void TDBGrid::keepCurrentInView()
{
    const data::TFDQuery *query = Query();
    if (!query || !query->Active() || query->RecNo() == 0)
        return;
    const int visible = std::max(1, m_geometry.VisibleRows());
    const int current = query->RecNo();
    if (current < m_topRecNo)
        m_topRecNo = current;
    else if (current > m_topRecNo + visible - 1)
        m_topRecNo = current - visible + 1;
    // After records left the grid, fill the window from the end instead of leaving a gap.
    const int lastTop = std::max(1, query->RecordCount() - visible + 1);
    if (query->SourceEOF() && m_topRecNo > lastTop)
        m_topRecNo = lastTop;
}

void TDBGrid::updateScrollBars()
{
    if (m_actionDepth > 0) {
        m_scrollBarsStale = true;
        return;
    }
    m_scrollBarsStale = false;
    m_updatingScrollBars = true;
    const data::TFDQuery *query = Query();
    const int records = query && query->Active() ? query->RecordCount() : 0;
    QScrollBar *vertical = verticalScrollBar();
    // The vertical bar counts only the records fetched so far, and shows from two on.
    setVerticalScrollBarPolicy(records >= 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    vertical->setRange(1, std::max(1, records));
    vertical->setPageStep(std::max(1, m_geometry.VisibleRows()));
    vertical->setSingleStep(1);
    vertical->setValue(query ? std::max(1, query->RecNo()) : 1);

    QScrollBar *horizontal = horizontalScrollBar();
    const int columns = m_geometry.ColumnCount();
    int total = m_geometry.IndicatorWidth() + 1;
    for (const GridColumn &column : m_geometry.Columns())
        total += column.width + 1;
    setHorizontalScrollBarPolicy(total > viewport()->width() || m_geometry.LeftColumn() > 0
                                     ? Qt::ScrollBarAlwaysOn
                                     : Qt::ScrollBarAlwaysOff);
    horizontal->setRange(0, std::max(0, columns - 1));
    horizontal->setPageStep(1);
    horizontal->setValue(m_geometry.LeftColumn());
    m_updatingScrollBars = false;
}

void TDBGrid::verticalAction(int action)
{
    data::TFDQuery *query = Query();
    if (!query || !query->Active())
        return;
    if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction)
        return; // dragging moves nothing until release
    scrollBarMove([&] { scrollBarAction(action); });
}

void TDBGrid::scrollBarMove(const std::function<void()> &move)
{
    std::exception_ptr failure;
    try {
        // The action ends, and with it the fetch's one scroll-bar update, before the thumb
        // is set.
        const Action action(*this);
        move();
    } catch (...) {
        failure = std::current_exception();
    }
    // The thumb shows the current record, wherever the move stopped.
    if (const data::TFDQuery *query = Query())
        verticalScrollBar()->setSliderPosition(std::max(1, query->RecNo()));
    if (!failure)
        return;
    // The scroll bar is in the middle of its mouse press: the failure is reported once that
    // event is over, and the press ends first, so that the bar does not repeat the move
    // behind the error box.
    QMetaObject::invokeMethod(
        this,
        [this, failure] {
            QScrollBar *bar = verticalScrollBar();
            bar->setEnabled(false);
            bar->setEnabled(true);
            try {
                std::rethrow_exception(failure);
            } catch (...) {
                Application->HandleException();
            }
        },
        Qt::QueuedConnection);
}

void TDBGrid::scrollBarAction(int action)
{
    const int visible = std::max(1, m_geometry.VisibleRows());
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        MoveTo(m_topRecNo - 1); // just above the top row
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        MoveTo(m_topRecNo + visible); // just below the bottom row
        break;
    case QAbstractSlider::SliderPageStepSub:
        MoveBy(-visible);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        MoveBy(visible);
        break;
    case QAbstractSlider::SliderToMinimum:
        MoveTo(1);
        break;
    case QAbstractSlider::SliderToMaximum:
        GoLast();
        break;
    default:
        break;
    }
}

void TDBGrid::MoveTo(int recNo)
{
    data::TFDQuery *query = Query();
    if (!query || !query->Active() || query->IsEmpty())
        return;
    const Action action(*this);
    query->SetRecNo(std::max(1, recNo));
    // Moving past the rows in view may fetch more to fill the window.
    query->EnsureFetched(m_topRecNo + m_geometry.VisibleRows() - 1);
}

void TDBGrid::MoveBy(int delta)
{
    if (const data::TFDQuery *query = Query(); query && query->Active())
        MoveTo(query->RecNo() + delta);
}

void TDBGrid::GoLast()
{
    if (data::TFDQuery *query = Query(); query && query->Active()) {
        const Action action(*this);
        query->Last();
    }
}

void TDBGrid::DeleteCurrent()
{
    data::TFDQuery *query = Query();
    if (ReadOnly || !query || !query->CanModify() || query->RecNo() == 0)
        return;
    if ((Options & dgConfirmDelete)
        && !ConfirmDialog(QStringLiteral("Confirm"), QStringLiteral("Delete record?"), window()))
        return;
    query->Delete();
}

void TDBGrid::ShowFirstColumn()
{
    if (m_geometry.LeftColumn() == 0)
        return;
    m_geometry.SetLeftColumn(0);
    updateScrollBars();
    viewport()->update();
}

void TDBGrid::SetHotTitle(int column)
{
    repaintOnChange(m_hotTitle, column);
}

void TDBGrid::SetPressedTitle(int column)
{
    repaintOnChange(m_pressedTitle, column);
}

void TDBGrid::SetDropLine(int x)
{
    repaintOnChange(m_dropLineX, x);
}

void TDBGrid::repaintOnChange(int &state, int value)
{
    if (state == value)
        return;
    state = value;
    viewport()->update();
}

void TDBGrid::ColumnsChanged()
{
    updateScrollBars();
    viewport()->update();
}

GridPaintState TDBGrid::paintState() const
{
    GridPaintState state;
    state.query = Query();
    state.topRecNo = m_topRecNo;
    state.currentRecNo = state.query ? state.query->RecNo() : 0;
    state.highlightCurrent = hasFocus() && isActiveWindow();
    state.hotTitle = Options & dgTitleHotTrack ? m_hotTitle : -1;
    state.pressedTitle = Options & dgTitleClick ? m_pressedTitle : -1;
    state.dropLineX = m_dropLineX;
    state.titles = Options & dgTitles;
    state.indicator = Options & dgIndicator;
    state.columnLines = Options & dgColLines;
    state.rowLines = Options & dgRowLines;
    state.titleFont = m_titleFont;
    state.locale = QLocale::system();
    return state;
}

void TDBGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    m_painter.Paint(painter, event->rect(), paintState());
}

void TDBGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    // A failed delete is reported here, before it would unwind through Qt's event delivery,
    // which does not expect exceptions; it still goes to the application's default error box.
    try {
        const Action action(*this);
        if (!m_input.KeyPress(event))
            QAbstractScrollArea::keyPressEvent(event);
    } catch (...) {
        Application->HandleException();
    }
}

void TDBGrid::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const Action action(*this);
    m_input.MousePress(event);
}

void TDBGrid::mouseMoveEvent(QMouseEvent *event)
{
    m_input.MouseMove(event);
}

void TDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_input.MouseRelease(event);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_input.MousePress(event); // a double-click does nothing more than a press
}

void TDBGrid::wheelEvent(QWheelEvent *event)
{
    const Action action(*this);
    m_input.Wheel(event);
}

void TDBGrid::leaveEvent(QEvent *event)
{
    m_input.Leave();
    QAbstractScrollArea::leaveEvent(event);
}

void TDBGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TDBGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TDBGrid::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        viewport()->update(); // the highlight shows only in the active window
    if (event->type() == QEvent::FontChange) {
        updateMetrics();
        layoutRows();
        viewport()->update();
    }
}

bool TDBGrid::focusNextPrevChild(bool)
{
    // Tab moves the focus among the window's controls, and the grid is the only one there.
    return true;
}

} // namespace ui
