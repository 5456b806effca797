#pragma once
// A move the control thread refused for safety says why in the window whose action it answers:
// the reason stands whole (wrapped over as many lines as it needs) in a label of its own, and
// stays there, whatever the window's other texts show meanwhile (the stop of a dead-man count,
// the next poll's result), until the operator's next action in that window: a mouse button or
// a key pressed there. Its place in the window is its own: the room the longest reason of the
// interlock needs at the label's width, kept whether a refusal stands or not and set again only
// when the width or the font changes, so that no other control moves when a refusal comes or
// goes (a press at human speed on a stop button right after a refusal lands on the button it
// was aimed at).
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

class TRefusalNote : public QObject
{
public:
    // The label (object name "LabelRefusal", hidden while no refusal stands) is made with
    // parent as its parent; the window puts it into its layout.
    TRefusalNote(QWidget *window, QWidget *parent);

    QLabel *Label() const { return label_; }
    void Show(const QString &reason);
    void Clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    // The label dies with its parent, which may go before the window: the filter then hears
    // the parent's last events with no label.
    QPointer<QLabel> label_;
    // The label as the filter compares it: a QPointer would look at the object as a label
    // even while it is being destroyed and is a label no more.
    QObject *labelObject_;
    QObject *parent_;
    QString shown_; // the last reason shown
    void KeepRoom();
};
