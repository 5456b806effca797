#pragma once

// The row list of the exchange-log window: a plain list box of text rows of one height in a
// fixed-pitch font, kept as a queue of texts. Adding rows at the end, changing the last one and
// dropping rows at the top cost the same at any length, and a paint draws only the rows on
// screen: the list can follow a link that runs flat out.

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>
#include <deque>
#include <utility>

// One row, read as a list box item is.
class TLogListRow {
public:
    explicit TLogListRow(QString text) : text_(std::move(text)) {}
    const QString &text() const { return text_; }
    void setText(QString text) { text_ = std::move(text); }

private:
    QString text_;
};

class TLogList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Rows are this many characters wide for the horizontal scroll bar: the longest rows the
    // link writes.
    static constexpr int RowChars = 160;

    explicit TLogList(QWidget *parent = nullptr);

    int count() const { return static_cast<int>(rows_.size()); }
    const TLogListRow *item(int row) const;
    // -1 when no row is selected.
    int currentRow() const { return current_; }
    // Selects the row and scrolls it into view; -1 clears the selection.
    void setCurrentRow(int row);
    void setLastText(const QString &text);
    void addRows(const QStringList &texts);
    // Drops the first n rows; the rows on screen stay where they are while they exist.
    void removeFirst(int n);
    void clear();

    // The first row on screen and how many fit.
    int firstVisibleRow() const;
    int visibleRows() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void UpdateMetrics();
    void UpdateScrollBars();
    void EnsureVisible(int row);

    std::deque<TLogListRow> rows_;
    int current_ = -1;
    int rowHeight_ = 1;
    int ascent_ = 0;
    int rowWidth_ = 0;
};
