#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

class QLabel;

// A one-channel logic-analyser strip: 640 on/off cells, a fuchsia cursor sweeping over
// them, and the signal's name beside it.
class TSigBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCells = 640;

    explicit TSigBox(QWidget *parent = nullptr);

    void SetCell(int position, uint8_t state);
    void SetCursor(int position);
    void NextPosition();
    void Clear();

    int Cursor = -1;
    std::array<uint8_t, kCells> Cells{};
    QWidget *PaintBox;
    QLabel *Name;

    // The strip as drawn now (642 x 16), for tests and pictures.
    const QImage &Picture() const { return picture_; }

private:
    friend class TSigPaintBox;
    void PaintBoxPaint();
    void DrawCell(int position);
    void DrawCursor();
    void DrawColumn(int position, const QColor &colour);

    QImage picture_;
};
