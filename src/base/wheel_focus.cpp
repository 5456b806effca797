#include "base/wheel_focus.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QPointer>
#include <QWheelEvent>

namespace
{

// The slider or number box `w` is, or is a part of (a number box's edit).
QWidget *ValueControl(QWidget *w)
{
    for (int depth = 0; w && depth < 2; ++depth, w = w->parentWidget()) {
        if (qobject_cast<QAbstractSlider *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

class TWheelWithFocus : public QObject
{
public:
    explicit TWheelWithFocus(QObject *parent) : QObject(parent) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Polish) {
            // Qt gives these controls the focus at a turn of the wheel over them.
            if ((qobject_cast<QAbstractSlider *>(w) || qobject_cast<QAbstractSpinBox *>(w)) &&
                w->focusPolicy() == Qt::WheelFocus)
                w->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        QWidget *control = ValueControl(w);
        if (!control || control->hasFocus() || (control->focusProxy() && control->focusProxy()->hasFocus()))
            return false;
        // What holds the control gets the wheel (the first that takes it), where the pointer is.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        for (QWidget *holder = control->isWindow() ? nullptr : control->parentWidget(); holder;
             holder = holder->isWindow() ? nullptr : holder->parentWidget()) {
            QWheelEvent passed(holder->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                               wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), wheel->source());
            if (QCoreApplication::sendEvent(holder, &passed) && passed.isAccepted())
                break;
        }
        return true;
    }
};

} // namespace

void TakeWheelOnlyWithFocus()
{
    static QPointer<TWheelWithFocus> installed;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || installed)
        return;
    installed = new TWheelWithFocus(app);
    app->installEventFilter(installed);
}
