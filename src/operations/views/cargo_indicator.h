#pragma once

// The small indicator frames of the stored-state view: a panel with a caption,
// a shape and the cargo number of one special place (a loading zone, the
// gripper). 0 shows an empty text on light green, a negative number "?" and a
// positive one the number, both on orange.

#include "model/whpos.h"

#include <QColor>
#include <QFrame>
#include <functional>

class QLabel;

// The cell-pressed closure of the stored view's frames: the frame pressed and the position.
using THistCellPressed = std::function<void(QWidget *sender, const WHPOS &pos)>;
// The cargo-edited closure (a place of the layout model was changed by the view's menu).
using THistCargoEdited = std::function<void(const WHPOS &pos)>;
// The cargo-edit request: code 0 "Груза нет", 1 "Груз есть", 2 "Груз номер...", and of the
// floor view's "Проблемное место" 3 (mark the place) or 4 (clear the mark).
using THistCargoEditRequest = std::function<void(int code, const WHPOS &pos)>;
inline constexpr int HistMarkProblem = 3;
inline constexpr int HistClearProblem = 4;

namespace IndicatorColours
{
inline const QColor Empty{210, 255, 210};
inline const QColor Occupied{255, 191, 128};
} // namespace IndicatorColours

// The text and fill an indicator shows for a cargo number.
QString IndicatorText(int number);
QColor IndicatorFill(int number);

class TCargoIndicator : public QFrame
{
    Q_OBJECT
public:
    TCargoIndicator(QWidget *owner, const QString &caption);

    QLabel *Label1 = nullptr;           // the caption
    QWidget *Shape1 = nullptr;          // 60 x 40, filled by the cargo
    QLabel *LabelCargoNumber = nullptr; // centred, bold

    void SetCaption(const QString &caption);
    QString Caption() const;
    void SetCargoNumber(int number);
    int CargoNumber() const { return number_; }
    QColor Fill() const { return fill_; }
    // The shape's border: colour and width in pixels.
    void SetBorder(const QColor &colour, int width);
    QColor BorderColour() const { return border_; }
    int BorderWidth() const { return borderWidth_; }

private:
    int number_ = 0;
    QColor fill_ = IndicatorColours::Empty;
    QColor border_{0, 0, 0};
    int borderWidth_ = 1;
};

// A loading zone's indicator: a press makes its own position the cursor.
class TFrameLoading : public TCargoIndicator
{
    Q_OBJECT
public:
    TFrameLoading(QWidget *owner, const WHPOS &own);

    const WHPOS &Own() const { return own_; }
    // Stores the cursor; the border is green and 4 pixels wide when it is the own position.
    void SetSelection(const WHPOS &pos);
    WHPOS Cursor() const { return cursor_; }

    void SetOnCellPressed(THistCellPressed c) { onPressed_ = std::move(c); }
    // Kept for the owner; an indicator never edits cargo.
    void SetOnCargoEdited(THistCargoEdited c) { onEdited_ = std::move(c); }
    void SetOnCargoEditRequest(THistCargoEditRequest c) { onRequest_ = std::move(c); }

    // A press on the frame, its shape or its number.
    void Shape1MouseDown();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WHPOS cursor_;
    THistCellPressed onPressed_;
    THistCargoEdited onEdited_;
    THistCargoEditRequest onRequest_;
    WHPOS own_;
};
