#pragma once
// A filled figure whose brush colour is a state: the stripes and circles of the flag
// frames, the profile tiles and the sensor lamps. It draws itself and takes no input.
#include <QColor>
#include <QWidget>

class TShape : public QWidget
{
    Q_OBJECT
public:
    enum Kind { Rectangle, RoundRect, Circle };

    TShape(Kind kind, QWidget *parent = nullptr);

    void SetBrushColor(const QColor &colour);
    QColor BrushColor() const { return brush_; }
    void SetPenColor(const QColor &colour);
    Kind ShapeKind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind kind_;
    QColor brush_{Qt::white};
    QColor pen_{Qt::black};
};
