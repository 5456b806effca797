#pragma once
// A context menu as a user works it: a right click on the widget at its place opens the
// menu the window gives it (shown at once or run in its own event loop), and the item of
// that text is clicked while the menu is open.
#include "support/user_input.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QWindow>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace vexa3::test
{

// Clicks path[0] in the open menu, then each further item in the submenu the one before
// opened (ChooseInMenus); false when a step is missing.
inline bool ChooseInMenuPath(QMenu *menu, const QStringList &path)
{
    return static_cast<bool>(ChooseInMenus(menu, path, 0));
}

// Right click at `local` on the widget (its middle by default), then a click on each item of
// `path` in the menu that opened and its submenus; false when no menu opened or an item is
// missing or disabled (the menu is closed then).
inline bool RightClickChoose(QWidget *widget, const QStringList &path, QPoint local = QPoint(-1, -1))
{
    auto chosen = std::make_shared<int>(0); // 0 waiting, 1 chosen, -1 no such item
    // A menu run in its own loop (exec) is worked from that loop.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [chosen, path, poll] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible() || *chosen != 0)
            return;
        poll->stop();
        *chosen = ChooseInMenuPath(menu, path) ? 1 : -1;
        while (auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            if (*chosen < 0)
                open->close();
            else
                break;
    });
    poll->start();
    const QPointer<QWindow> window = WindowOf(widget);
    const QPoint at = WindowPlace(widget, local);
    ClickOn(widget, Qt::RightButton, {}, local);
    const bool opened = QTest::qWaitFor([chosen] { return *chosen != 0; }, WindowWaitMs);
    poll->stop();
    delete poll;
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()); menu != nullptr && !opened)
        menu->close();
    QCoreApplication::processEvents();
    // A release that reached the menu while it opened leaves the button held for the window
    // below: the person's finger has left it, so the window gets its release, or every later
    // click would go to the widget the menu was opened on.
    if ((QGuiApplication::mouseButtons() & Qt::RightButton) && window != nullptr) {
        QTest::mouseRelease(window, Qt::RightButton, {}, at);
        QCoreApplication::processEvents();
    }
    return opened && *chosen > 0;
}

inline bool RightClickChoose(QWidget *widget, const QString &text, QPoint local = QPoint(-1, -1))
{
    return RightClickChoose(widget, QStringList{text}, local);
}

// The window system gives the window the focus back once a menu over it is gone; the
// offscreen platform leaves the closed menu the application's active window instead.
inline bool FocusBackTo(QWidget *window)
{
    if (QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, WindowWaitMs);
}

// Works the next modal window as it opens (it runs its own event loop): `work` gets it and
// does what the person does in it. The returned timer stops once it has run; the test keeps
// it until the act that opens the window is done.
inline std::unique_ptr<QTimer> WhenModalOpens(std::function<void(QWidget *modal)> work)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer *t = timer.get();
    QObject::connect(t, &QTimer::timeout, t, [t, work] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        t->stop();
        work(modal);
    });
    timer->start();
    return timer;
}

} // namespace vexa3::test
