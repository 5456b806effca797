#pragma once

// One integer coordinate with a caption, as the warehouse set-up window shows
// the positions of the special places.

#include <QFrame>

class QLabel;
class QLineEdit;

class TFrameLoadingEditor : public QFrame
{
    Q_OBJECT
public:
    explicit TFrameLoadingEditor(QWidget *owner = nullptr);

    QWidget *Shape1 = nullptr; // filled (205, 205, 156)
    QLabel *Label1 = nullptr;  // the caption
    QLabel *Label2 = nullptr;  // the letter of the coordinate
    QLineEdit *Edit1 = nullptr;

    void SetValue(int value);
    // The leading integer of the edit's text; 0 when there is none.
    int GetValue() const;

protected:
    // The caption, whatever its opener writes into it, shows whole in its design width.
    bool event(QEvent *event) override;

private:
    void FitCaption();
};
