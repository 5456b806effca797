#pragma once
// The administrator's rights menu as it is worked: a right click on the control (on its tab
// for a page of a tab widget) and a click on the item.
#include "support/context_menu_input.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

namespace mainwindowtest
{

// The control is brought to the front first, as it stands in the real window with nothing
// over it; a page is reached through its tab.
inline bool ChooseRightsItem(QWidget *control, const char *item)
{
    if (control == nullptr)
        return false;
    const QString text = QString::fromUtf8(item);
    auto *stack = qobject_cast<QStackedWidget *>(control->parentWidget());
    auto *tabs = stack != nullptr ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    if (tabs != nullptr && tabs->indexOf(control) >= 0) {
        tabs->raise();
        QTabBar *bar = tabs->tabBar();
        return vexa3::test::RightClickChoose(bar, text, bar->tabRect(tabs->indexOf(control)).center());
    }
    control->raise();
    return vexa3::test::RightClickChoose(control, text);
}

} // namespace mainwindowtest
