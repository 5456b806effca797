#pragma once
// Mouse input as a user gives it: through the window at a place on one of its widgets, so
// that Qt itself finds the widget under the pointer (components transparent for the mouse
// included) and sends the context menu event of a right press; and a pop-up menu's item
// chosen with a click on it.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace vexa3::test
{

// The place in the widget's window of a point of the widget (its middle by default).
inline QPoint WindowPlace(const QWidget *widget, QPoint local = QPoint(-1, -1))
{
    if (local == QPoint(-1, -1))
        local = widget->rect().center();
    return widget->mapTo(widget->window(), local);
}

inline QWindow *WindowOf(const QWidget *widget)
{
    return widget->window()->windowHandle();
}

// A person clicks a window only once it is on the screen: a window just shown comes there a
// moment later, under a window manager once it has framed it.
inline void WaitOnScreen(const QWidget *widget)
{
    QWindow *window = WindowOf(widget);
    if (window != nullptr && !window->isExposed())
        (void)QTest::qWaitForWindowExposed(window, 20000);
}

inline void PressOn(const QWidget *widget, Qt::MouseButton button, Qt::KeyboardModifiers mods = {},
                    QPoint local = QPoint(-1, -1))
{
    WaitOnScreen(widget);
    QTest::mousePress(WindowOf(widget), button, mods, WindowPlace(widget, local));
}

inline void ReleaseOn(const QWidget *widget, Qt::MouseButton button, Qt::KeyboardModifiers mods = {},
                      QPoint local = QPoint(-1, -1))
{
    QTest::mouseRelease(WindowOf(widget), button, mods, WindowPlace(widget, local));
}

// The press may run a menu whose choice rebuilds the window's children, the pressed widget
// among them: the release then comes where the pointer stands in the window, as a person's does.
inline void ClickOn(const QWidget *widget, Qt::MouseButton button, Qt::KeyboardModifiers mods = {},
                    QPoint local = QPoint(-1, -1))
{
    WaitOnScreen(widget);
    const QPointer<QWindow> window = WindowOf(widget);
    const QPoint at = WindowPlace(widget, local);
    QTest::mousePress(window, button, mods, at);
    if (window != nullptr)
        QTest::mouseRelease(window, button, mods, at);
}

// Clicks the item of that text in the open menu; false when the menu is not open or has
// no such enabled item.
inline bool ChooseInMenu(QMenu *menu, const QString &text)
{
    if (menu == nullptr || !menu->isVisible())
        return false;
    for (QAction *a : menu->actions()) {
        if (a->text() != text || !a->isEnabled() || a->isSeparator())
            continue;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return true;
    }
    return false;
}

// Opens the menu bar's menu of path[0] with a click on its title, then clicks each item of
// the rest of the path in turn (a submenu's item opens it); false when a step is missing.
inline bool ChooseInMenuBar(QMenuBar *bar, const QStringList &path)
{
    QMenu *menu = nullptr;
    for (QAction *a : bar->actions())
        if (a->text() == path.value(0) && a->menu() != nullptr) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
            menu = a->menu();
        }
    for (int i = 1; i < path.size(); ++i) {
        if (menu == nullptr || !QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000))
            return false;
        QAction *item = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == path[i])
                item = a;
        if (item == nullptr || !ChooseInMenu(menu, path[i]))
            return false;
        menu = item->menu();
    }
    QCoreApplication::processEvents();
    return menu == nullptr;
}

} // namespace vexa3::test
