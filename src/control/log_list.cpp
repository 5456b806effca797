/*
 * Draws and scrolls a list of equal-height text rows in which the vertical scroll bar's value is
 * the index of the top row. Changes to the rows go through UpdateScrollBars when their number
 * changes, then ask for a repaint; the paint and the mouse both turn rows into pixels with the
 * same row height. Mouse and keys meet in setCurrentRow, which also scrolls.
 */
#include "control/log_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

TLogList::TLogList(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The scroll bar counts rows, as a list box scrolls.
    verticalScrollBar()->setSingleStep(1);
    UpdateMetrics();
}

// The pointer stays good while rows are added at the end, as a deque does not move its elements
// then; it dies when its row is dropped.
const TLogListRow *TLogList::item(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return &rows_[static_cast<size_t>(row)];
}

int TLogList::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

// Counts whole rows only: a 100-pixel viewport with 18-pixel rows gives 5. It is at least 1, so a
// very low window still pages and scrolls.
int TLogList::visibleRows() const
{
    return std::max(1, viewport()->height() / rowHeight_);
}

void TLogList::setCurrentRow(int row)
{
    current_ = row >= 0 && row < count() ? row : -1;
    if (current_ >= 0)
        EnsureVisible(current_);
    viewport()->update();
}

void TLogList::setLastText(const QString &text)
{
    if (rows_.empty())
        return;
    rows_.back().setText(text);
    viewport()->update();
}

void TLogList::addRows(const QStringList &texts)
{
    for (const QString &text : texts)
        rows_.emplace_back(text);
    // The range grows but the value stays, so new rows do not scroll the view by themselves.
    UpdateScrollBars();
    viewport()->update();
}

void TLogList::removeFirst(int n)
{
    n = std::min(n, count());
    if (n <= 0)
        return;
    rows_.erase(rows_.begin(), rows_.begin() + n);
    if (current_ >= 0)
        current_ = current_ >= n ? current_ - n : -1;
    // The rows on screen keep their place: the view moves up with the rows dropped.
    QScrollBar *bar = verticalScrollBar();
    // Taken before the range shrinks, because setRange clamps the value. With 100 rows, a page of
    // 20 and the bar at 80, dropping 10 must give 70; subtracting after the clamp to 70 would give
    // 60.
    const int first = std::max(0, bar->value() - n);
    UpdateScrollBars();
    bar->setValue(first);
    viewport()->update();
}

void TLogList::clear()
{
    rows_.clear();
    current_ = -1;
    UpdateScrollBars();
    viewport()->update();
}

void TLogList::UpdateMetrics()
{
    const QFontMetrics metrics(font());
    // Never below 1, since visibleRows and mousePressEvent divide by it.
    rowHeight_ = std::max(1, metrics.height() + 2);
    ascent_ = metrics.ascent() + 1;
    rowWidth_ = metrics.horizontalAdvance(QString(RowChars, QChar('0'))) + 8;
    UpdateScrollBars();
}

void TLogList::UpdateScrollBars()
{
    QScrollBar *v = verticalScrollBar();
    const int page = visibleRows();
    v->setPageStep(page);
    v->setRange(0, std::max(0, count() - page));
    QScrollBar *h = horizontalScrollBar();
    h->setPageStep(viewport()->width());
    h->setSingleStep(std::max(1, rowWidth_ / RowChars));
    h->setRange(0, std::max(0, rowWidth_ - viewport()->width()));
}

// Scrolls as little as possible. With a page of 10 and the top at 5, row 25 moves the top to 16,
// so it becomes the last whole row.
void TLogList::EnsureVisible(int row)
{
    QScrollBar *v = verticalScrollBar();
    const int page = visibleRows();
    if (row < v->value())
        v->setValue(row);
    else if (row >= v->value() + page)
        v->setValue(row - page + 1);
}

void TLogList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette &pal = palette();
    const int first = firstVisibleRow();
    // One row more than fits whole, to fill the cut-off strip at the bottom.
    const int last = std::min(count(), first + visibleRows() + 1);
    const int left = 2 - horizontalScrollBar()->value();
    const int width = viewport()->width();
    for (int row = first; row < last; ++row) {
        const int top = (row - first) * rowHeight_;
        const bool selected = row == current_;
        if (selected)
            painter.fillRect(0, top, width, rowHeight_, pal.brush(QPalette::Highlight));
        painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(left, top + ascent_, rows_[static_cast<size_t>(row)].text());
    }
}

void TLogList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TLogList::mousePressEvent(QMouseEvent *event)
{
    const int row = firstVisibleRow() + static_cast<int>(event->position().y()) / rowHeight_;
    // A click below the last row keeps the selection.
    if (row < count())
        setCurrentRow(row);
    QAbstractScrollArea::mousePressEvent(event);
}

void TLogList::keyPressEvent(QKeyEvent *event)
{
    const int page = visibleRows();
    // With nothing selected this is -1, so Down gives row 0.
    int row = current_;
    switch (event->key()) {
    case Qt::Key_Up: row = std::max(0, row - 1); break;
    case Qt::Key_Down: row = row + 1; break;
    case Qt::Key_PageUp: row = std::max(0, row - page); break;
    case Qt::Key_PageDown: row = row < 0 ? page - 1 : row + page; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count() - 1; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    // The check also guards clamp, whose upper bound would be -1 in an empty list.
    if (count() > 0)
        setCurrentRow(std::clamp(row, 0, count() - 1));
}

void TLogList::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        UpdateMetrics();
    QAbstractScrollArea::changeEvent(event);
}
