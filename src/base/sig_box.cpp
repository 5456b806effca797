/*
 * Keeps the strip as an image that changes column by column: setting a cell or moving the cursor
 * stores the new state, draws one column into picture_ and asks PaintBox to repaint just that
 * column. PaintBoxPaint rebuilds the whole image from Cells and Cursor, so whatever must survive a
 * full redraw has to be held in those two.
 */
#include "base/sig_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace
{
const QColor kBackground(188, 252, 201);
const QColor kCursor(255, 0, 255);
} // namespace

// The strip keeps its own picture: cells are drawn into it as they change, as on the
// original canvas, and a paint event only copies it to the screen.
class TSigPaintBox : public QWidget
{
public:
    TSigPaintBox(TSigBox *owner, QWidget *parent) : QWidget(parent), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, owner_->Picture());
    }

private:
    TSigBox *owner_;
};

TSigBox::TSigBox(QWidget *parent) : QWidget(parent), picture_(642, 16, QImage::Format_RGB32)
{
    setObjectName("SigBox");
    setFixedSize(820, 22);
    PaintBox = new TSigPaintBox(this, this);
    PaintBox->setObjectName("PaintBox");
    PaintBox->setFixedSize(642, 16);
    Name = new QLabel(this);
    Name->setObjectName("Name");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->addWidget(PaintBox);
    row->addWidget(Name, 1);
    // Comes last because it calls update on PaintBox; until it fills the image, the pixels are
    // uninitialised.
    PaintBoxPaint();
}

void TSigBox::PaintBoxPaint()
{
    picture_.fill(kBackground);
    QPainter p(&picture_);
    p.setPen(Qt::black);
    p.drawRect(0, 0, picture_.width() - 1, picture_.height() - 1);
    p.end();
    for (int i = 0; i < kCells; ++i)
        DrawCell(i);
    DrawCursor();
    PaintBox->update();
}

void TSigBox::DrawColumn(int position, const QColor &colour)
{
    QPainter p(&picture_);
    p.setPen(colour);
    // The frame takes columns 0 and 641 and rows 0 and 15, so cell 0 stands at x 1 and cell 639 at
    // x 640, both over rows 1 to 14.
    p.drawLine(position + 1, 1, position + 1, 14);
    p.end();
    PaintBox->update(position + 1, 0, 1, 16);
}

void TSigBox::DrawCell(int position)
{
    if (position < 0 || position >= kCells)
        return;
    DrawColumn(position, Cells[position] ? QColor(Qt::black) : kBackground);
}

void TSigBox::DrawCursor()
{
    if (Cursor >= 0 && Cursor < kCells)
        DrawColumn(Cursor, kCursor);
}

void TSigBox::SetCell(int position, uint8_t state)
{
    if (position < 0 || position >= kCells)
        return;
    Cells[position] = state;
    DrawCell(position);
}

void TSigBox::SetCursor(int position)
{
    // The previous cursor column stays until its cell is set or the strip repainted.
    Cursor = position;
    DrawCursor();
}

void TSigBox::NextPosition()
{
    int next = Cursor + 1;
    // Cell 639 is followed by 0, and from the cleared state of -1 the first step also gives 0.
    if (next >= kCells || next < 0)
        next = 0;
    SetCursor(next);
}

void TSigBox::Clear()
{
    Cells.fill(0);
    Cursor = -1;
    PaintBoxPaint();
}
