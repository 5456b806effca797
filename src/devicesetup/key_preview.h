#pragma once
// A set-up window sees its keys before its controls do: a key pressed in any control of
// the window (the focused button, the slider, the scroll area, a spin box) goes first to
// the window's handler, and reaches the control only when the handler leaves it. Keys in
// the window's own dialogs and menus are theirs.
#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

class TKeyPreview : public QObject
{
public:
    // handler: true when it took the key. The preview lives as long as the window.
    TKeyPreview(QWidget *window, std::function<bool(QKeyEvent &)> handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    std::function<bool(QKeyEvent &)> handler_;
};
