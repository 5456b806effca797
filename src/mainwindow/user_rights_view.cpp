/*
 * Applies a user's rights to a live widget tree. FindControl turns names from the rights into
 * widgets, and ShowControl shows or hides them, through the tab when IsTabPage finds a page. The
 * showing pass must run before the hiding one, or a restricted control that is also protected
 * would come back. TTabGuard watches page changes and turns back from pages its rule refuses,
 * while TRightsMenu filters context menu events on protected controls and signals the control
 * chosen.
 */
#include "mainwindow/user_rights_view.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>
#include <algorithm>
#include <deque>

namespace
{

// Widgets whose children are their own parts, not components of the window:
// the data navigators (their buttons are "sBitBtn1".."sBitBtn8", names the
// window's own buttons carry too) and anything marked "ownsComponents".
bool OwnsItsChildren(const QObject *o)
{
    return o->inherits("TDBNavigatoor") || o->property("ownsComponents").toBool();
}

} // namespace

QWidget *FindControl(QWidget *root, const std::string &name)
{
    // An empty name finds nothing; otherwise it would match the first widget without a name.
    if (!root || name.empty())
        return nullptr;
    const QString n = QString::fromStdString(name);
    // Breadth first, so the window's own control wins over a deeper namesake.
    std::deque<QObject *> queue{root};
    while (!queue.empty()) {
        QObject *o = queue.front();
        queue.pop_front();
        auto *w = qobject_cast<QWidget *>(o);
        if (w && o->objectName() == n)
            return w;
        // The name is compared before this test, so a navigator itself can be found though its
        // parts can't. The root is exempt, so a search started at such a widget does look inside
        // it.
        if (o != root && OwnsItsChildren(o))
            continue;
        for (QObject *c : o->children())
            queue.push_back(c);
    }
    return nullptr;
}

bool IsTabPage(const QWidget *w, QTabWidget **tabs, int *index)
{
    if (!w)
        return false;
    // A QTabWidget keeps its pages in an inner QStackedWidget.
    auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
    auto *tw = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    const int i = tw ? tw->indexOf(const_cast<QWidget *>(w)) : -1;
    // The outputs are written only when w is a page, so on false callers keep their own initial
    // values.
    if (i < 0)
        return false;
    if (tabs)
        *tabs = tw;
    if (index)
        *index = i;
    return true;
}

bool IsControlShown(const QWidget *w)
{
    if (!w)
        return false;
    QTabWidget *tw = nullptr;
    int i = -1;
    if (IsTabPage(w, &tw, &i))
        return tw->isTabVisible(i);
    // isHidden rather than isVisible: a control on a page that is not current, or in a hidden
    // panel, still counts as shown.
    return !w->isHidden();
}

QString ControlCaption(const QWidget *w)
{
    QTabWidget *tw = nullptr;
    int i = -1;
    if (IsTabPage(w, &tw, &i))
        return tw->tabText(i);
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    return QStringLiteral("...");
}

void ShowControl(QWidget *w, bool visible)
{
    if (!w)
        return;
    QTabWidget *tw = nullptr;
    int i = -1;
    if (IsTabPage(w, &tw, &i)) {
        // The tab widget's Ctrl+Tab skips only disabled tabs, not hidden ones.
        tw->setTabEnabled(i, visible);
        // Only a change: QTabBar::setTabVisible without one drops the pending layout of
        // an earlier change made while the bar was hidden, and that tab stays unclickable.
        if (tw->isTabVisible(i) != visible)
            tw->setTabVisible(i, visible);
    } else {
        w->setVisible(visible);
    }
}

bool MaySeeControl(const QWidget *w, const TUserRights &rights)
{
    if (!w)
        return false;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        // The parts of a navigator are judged by the navigator, not by their names.
        bool part = false;
        // For a button "sBitBtn3" inside a navigator, the button's name is passed over and the
        // walk goes on to the navigator, whose name is asked. Unnamed widgets are passed over as
        // well.
        for (const QWidget *a = p->parentWidget(); a && !part; a = a->parentWidget())
            part = OwnsItsChildren(a);
        if (!part && !p->objectName().isEmpty() && !rights.MaySee(p->objectName().toStdString()))
            return false;
    }
    return true;
}

void ShowProtectedControls(QWidget *root, const TUserRights &rights)
{
    for (const std::string &n : rights.ProtectedNames())
        if (QWidget *w = FindControl(root, n))
            ShowControl(w, true);
}

void HideRestrictedControls(QWidget *root, const TUserRights &rights)
{
    for (const std::string &n : rights.Restricted())
        if (QWidget *w = FindControl(root, n))
            ShowControl(w, false);
}

void SetControlVisible(QWidget *w, bool visible, const TUserRights &rights)
{
    if (!w)
        return;
    // Only the control's own name is asked here; MaySeeControl also asks the widgets around it.
    ShowControl(w, visible && rights.MaySee(w->objectName().toStdString()));
}

void SetControlVisible(QWidget *root, const std::string &name, bool visible, const TUserRights &rights)
{
    SetControlVisible(FindControl(root, name), visible, rights);
}

// ------------------------------------------------------------------ TTabGuard

TTabGuard::TTabGuard(QTabWidget *tabs, Allowed allowed)
    : QObject(tabs), tabs_(tabs), allowed_(std::move(allowed))
{
    setObjectName("TabGuard");
    connect(tabs_, &QTabWidget::currentChanged, this, &TTabGuard::Changed);
}

TTabGuard *TTabGuard::Install(QTabWidget *tabs, Allowed allowed)
{
    if (!tabs)
        return nullptr;
    // Direct children only, or the guard of a tab widget nested in one of the pages could be taken
    // for this one's.
    auto *guard = tabs->findChild<TTabGuard *>(QString(), Qt::FindDirectChildrenOnly);
    if (guard)
        guard->allowed_ = std::move(allowed);
    else
        guard = new TTabGuard(tabs, std::move(allowed));
    // The signal tells only later changes, so the page already open is judged here, also after the
    // rule was replaced.
    guard->Changed(tabs->currentIndex());
    return guard;
}

void TTabGuard::Changed(int index)
{
    QWidget *page = tabs_->widget(index);
    // An empty tab widget gives no page, and last_ becomes null; an empty rule accepts every page.
    if (!page || !allowed_ || allowed_(page)) {
        last_ = page;
        return;
    }
    // last_ may have been destroyed, taken out of the tab widget or refused by a new rule, so it
    // is checked again. With pages 0 and 2 allowed and last_ on 2, a jump to 1 returns to 2;
    // without last_ it goes to 0 if that tab is visible.
    QWidget *back = last_ && tabs_->indexOf(last_) >= 0 && allowed_(last_) ? last_.data() : nullptr;
    for (int i = 0; !back && i < tabs_->count(); ++i)
        if (tabs_->isTabVisible(i) && allowed_(tabs_->widget(i)))
            back = tabs_->widget(i);
    // The way back is no change of page for those who listen to the tab widget.
    const QSignalBlocker block(tabs_);
    if (back)
        tabs_->setCurrentWidget(back);
    else
        page->hide();
}

// ------------------------------------------------------------------ TRightsMenu

TRightsMenu::TRightsMenu(QWidget *menuParent) : QObject(menuParent)
{
    setObjectName("RightsMenu");
    PopupMenu2 = new QMenu(menuParent);
    PopupMenu2->setObjectName("PopupMenu2");
    N2 = PopupMenu2->addAction(QStringLiteral("Скрыть для группы"));
    N2->setObjectName("N2");
    N3 = PopupMenu2->addAction(QStringLiteral("Открыть для группы"));
    N3->setObjectName("N3");
    // The guarded pointer is null if the control was destroyed between the opening and the choice;
    // then nothing is emitted.
    connect(N2, &QAction::triggered, this, [this] {
        if (popupComponent_)
            emit HideForGroup(popupComponent_);
    });
    connect(N3, &QAction::triggered, this, [this] {
        if (popupComponent_)
            emit OpenForGroup(popupComponent_);
    });
}

TRightsMenu::~TRightsMenu()
{
    Detach();
}

void TRightsMenu::Detach()
{
    for (const QPointer<QWidget> &w : attached_)
        if (w)
            w->removeEventFilter(this);
    for (const QPointer<QObject> &b : tabBars_)
        if (b)
            b->removeEventFilter(this);
    attached_.clear();
    tabBars_.clear();
}

void TRightsMenu::Attach(QWidget *root, const TUserRights &rights, bool on)
{
    // Starting from nothing drops controls that are no longer protected and lets a second call
    // replace the first.
    Detach();
    if (!on)
        return;
    for (const std::string &n : rights.ProtectedNames()) {
        QWidget *w = FindControl(root, n);
        if (!w || HasMenu(w))
            continue;
        attached_.emplace_back(w);
        w->installEventFilter(this);
        QTabWidget *tw = nullptr;
        // A right click on a tab reaches the tab bar, not the page. Three protected pages of one
        // tab widget make three entries in attached_ but one in tabBars_.
        if (IsTabPage(w, &tw) && std::find(tabBars_.begin(), tabBars_.end(),
                                           static_cast<QObject *>(tw->tabBar())) == tabBars_.end()) {
            tabBars_.emplace_back(tw->tabBar());
            tw->tabBar()->installEventFilter(this);
        }
    }
}

bool TRightsMenu::HasMenu(const QWidget *w) const
{
    // A destroyed control leaves a null entry in attached_, which a null w would match.
    if (!w)
        return false;
    return std::find(attached_.begin(), attached_.end(), w) != attached_.end();
}

bool TRightsMenu::OpenFor(QWidget *control, const QPoint &globalPos, bool exec)
{
    if (!HasMenu(control))
        return false;
    popupComponent_ = control;
    if (exec)
        PopupMenu2->popup(globalPos);
    return true;
}

bool TRightsMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    auto *e = static_cast<QContextMenuEvent *>(event);
    if (std::find(tabBars_.begin(), tabBars_.end(), watched) != tabBars_.end()) {
        auto *bar = static_cast<QTabBar *>(watched);
        auto *tw = qobject_cast<QTabWidget *>(bar->parentWidget());
        const int i = bar->tabAt(e->pos());
        QWidget *page = tw && i >= 0 ? tw->widget(i) : nullptr;
        // False lets the event go on to the bar: a click beside the tabs (tabAt gives -1) or on a
        // page without the menu opens nothing here.
        return OpenFor(page, e->globalPos());
    }
    auto *w = qobject_cast<QWidget *>(watched);
    return OpenFor(w, e->globalPos());
}
