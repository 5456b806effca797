#pragma once
// Mouse input as a user gives it: through the window at a place on one of its widgets, so
// that Qt itself finds the widget under the pointer (components transparent for the mouse
// included) and sends the context menu event of a right press; and a pop-up menu's item
// chosen with a click on it, a menu bar's once its menu is on the screen.
#include "support/wait_scale.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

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

// A menu is on the screen once the X server shows its window: what the person clicks is what
// he sees, and what the server sends for the window coming up has reached the menu before
// the click does.
inline bool MenuOnScreen(const QMenu *menu)
{
    return menu->isVisible() && menu->windowHandle() != nullptr && menu->windowHandle()->isExposed();
}

// What a menu shows, for a failure message: its title, whether it is open and on the screen,
// its highlighted item and its items ("-" a disabled one).
inline QString DescribeMenu(const QMenu *menu)
{
    QStringList items;
    for (const QAction *a : menu->actions())
        if (!a->isSeparator())
            items << (a->isEnabled() ? "" : "-") + a->text() + (a->menu() != nullptr ? " >" : "");
    return QString("\"%1\" (%2%3, highlighted \"%4\"; items: %5)")
        .arg(menu->title(), menu->isVisible() ? "open" : "closed",
             menu->isVisible() && !MenuOnScreen(menu) ? " but not on the screen" : "",
             menu->activeAction() != nullptr ? menu->activeAction()->text() : QString(), items.join(", "));
}

// The pop-up windows open now, for a failure message.
inline QString OpenPopups()
{
    QStringList open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Popup)
            open << (qobject_cast<QMenu *>(w) != nullptr ? DescribeMenu(qobject_cast<QMenu *>(w))
                                                         : QString(w->metaObject()->className()));
    return open.isEmpty() ? QString("none") : open.join("; ");
}

// A choice along `path` that failed at its item `step`, why, and what the menus show now.
inline ::testing::AssertionResult MenuChoiceFailure(const QStringList &path, int step, const QString &what)
{
    return ::testing::AssertionFailure() << "choosing " << path.join(" > ").toStdString() << ": at \""
                                         << path.value(step).toStdString() << "\" " << what.toStdString()
                                         << "; open pop-ups: " << OpenPopups().toStdString();
}

// Clicks each item of `path` from `first` on in turn, the first in the open `menu`, each
// further one in the submenu the one before opened, each once its menu is on the screen, as
// a person does. A menu comes there when a loaded machine gets round to it: the bound is a
// window's. The failure names the step and what the menus showed then.
inline ::testing::AssertionResult ChooseInMenus(QMenu *menu, const QStringList &path, int first)
{
    const auto failure = [&path](int step, const QString &what) { return MenuChoiceFailure(path, step, what); };
    for (int i = first; i < path.size(); ++i) {
        if (menu == nullptr)
            return failure(i - 1, "the item opens no menu");
        if (!QTest::qWaitFor([menu] { return MenuOnScreen(menu); }, WindowWaitMs))
            return failure(i - 1, QString("the menu did not come on the screen within %1 ms: %2")
                                      .arg(WindowWaitMs)
                                      .arg(DescribeMenu(menu)));
        QAction *item = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == path[i] && !a->isSeparator())
                item = a;
        if (item == nullptr || !item->isEnabled())
            return failure(i, QString(item == nullptr ? "no such item" : "the item is disabled") + " in " +
                                  DescribeMenu(menu));
        if (!ChooseInMenu(menu, path[i]))
            return failure(i, "the click found the menu closed: " + DescribeMenu(menu));
        menu = item->menu();
    }
    if (menu != nullptr)
        return failure(path.size() - 1, "the item opens a menu rather than doing something");
    return ::testing::AssertionSuccess();
}

// Opens the menu bar's menu of path[0] with a click on its title, then chooses the rest of
// the path in it (ChooseInMenus).
inline ::testing::AssertionResult ChooseInMenuBar(QMenuBar *bar, const QStringList &path)
{
    QAction *title = nullptr;
    QStringList titles;
    for (QAction *a : bar->actions()) {
        titles << a->text();
        if (a->text() == path.value(0) && a->menu() != nullptr)
            title = a;
    }
    const auto failure = [&path](const QString &what) { return MenuChoiceFailure(path, 0, what); };
    if (title == nullptr)
        return failure("the menu bar has no such menu (it has " + titles.join(", ") + ")");
    // A menu still open from before would close at the click on its title.
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, WindowWaitMs))
        return failure("a pop-up from before stays open");
    WaitOnScreen(bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    const ::testing::AssertionResult chosen = ChooseInMenus(title->menu(), path, 1);
    QCoreApplication::processEvents();
    return chosen;
}

} // namespace vexa3::test
