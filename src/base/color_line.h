#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>
#include <cstdint>

// A line packed as four 16-bit coordinates: x1 in the low half of the first 32-bit
// word, y1 in its high half, x2 and y2 likewise in the second.
struct LINEINFO {
    uint32_t p1 = 0;
    uint32_t p2 = 0;

    static LINEINFO Pack(int x1, int y1, int x2, int y2)
    {
        return {uint32_t(uint16_t(x1)) | uint32_t(uint16_t(y1)) << 16,
                uint32_t(uint16_t(x2)) | uint32_t(uint16_t(y2)) << 16};
    }
    int X1() const { return int(p1 & 0xFFFF); }
    int Y1() const { return int(p1 >> 16); }
    int X2() const { return int(p2 & 0xFFFF); }
    int Y2() const { return int(p2 >> 16); }
};

// A control that draws one straight line between two points of its parent. It never
// takes mouse input: clicks and drags over it reach the control beneath (the profile
// frame that owns it), as the window-less original did. Its bounds are the points' box
// grown by the pen width on every side, and Start is always left of End.
class TColorLine : public QWidget
{
    Q_OBJECT
public:
    explicit TColorLine(QWidget *parent = nullptr);

    void Set(int x1, int y1, int x2, int y2);
    void Set(const LINEINFO &line);
    void Set(QPoint start, QPoint end);
    void SetStart(QPoint p);
    void SetEnd(QPoint p);
    void Swap();
    void UpdateBounds();

    QColor GetColor() const { return color_; }
    void SetColor(const QColor &c);
    int GetPenWidth() const { return penWidth_; }
    void SetPenWidth(int w);

    QPoint Start() const { return start_; }
    QPoint End() const { return end_; }
    // The line as painted, in the control's own coordinates.
    QLine PaintedLine() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint start_{0, 0};
    QPoint end_{0, 0};
    QColor color_{Qt::black};
    int penWidth_ = 1;
};

// Windows colour value 0x00BBGGRR (red in the low byte) to a colour.
inline QColor WinColorToQColor(uint32_t value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Hue, saturation and lightness, each 0..1; any output may be omitted (null).
void RgbToHsl(const QColor &colour, double *hue, double *saturation, double *lightness);
bool IsDarkColor(const QColor &colour);             // lightness < 0.36
QColor ContrastTextColor(const QColor &background); // white on dark, black otherwise
