#pragma once

// Applies TUserRights to any widget tree by objectName. A page of a QTabWidget
// is shown and hidden through its tab (QTabWidget::setTabVisible); every other
// control through its own visibility. Names that match no widget are skipped.

#include "mainwindow/user_rights.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;
class QWidget;

// `root` itself or the nearest descendant widget of that objectName (breadth
// first); nullptr when none. The inside of a data navigator, or of a widget with
// the property "ownsComponents" set, is not searched: those children are parts
// of that widget (a navigator's buttons are named "sBitBtn1".."sBitBtn8").
QWidget *FindControl(QWidget *root, const std::string &name);

// The tab widget and index of a page; false when `w` is not a page of one.
bool IsTabPage(const QWidget *w, QTabWidget **tabs = nullptr, int *index = nullptr);

// Visible as the rights see it: a page when its tab is visible, another control
// when it is not explicitly hidden.
bool IsControlShown(const QWidget *w);

// The caption the restriction row keeps: a button's text, a page's tab text,
// "..." for anything else.
QString ControlCaption(const QWidget *w);

// May the user reach this widget: neither it nor any widget it sits in (a page,
// a panel) is restricted. For paths that jump to a control directly (a search
// result, a double click that opens a page or focuses a grid).
bool MaySeeControl(const QWidget *w, const TUserRights &rights);

// Shows or hides a control as the rights do, without asking them: a page by its
// tab, which is also disabled while hidden so that no key (Ctrl+Tab) walks onto it.
void ShowControl(QWidget *w, bool visible);

// The log-on's two passes: every protected control shown (pages: their tabs),
// then every restricted one hidden.
void ShowProtectedControls(QWidget *root, const TUserRights &rights);
void HideRestrictedControls(QWidget *root, const TUserRights &rights);

// The setter every other path uses (feature visibility, report buttons, page
// selection): shows the control only when the rights allow it; hiding always works.
void SetControlVisible(QWidget *w, bool visible, const TUserRights &rights);
void SetControlVisible(QWidget *root, const std::string &name, bool visible, const TUserRights &rights);

// Keeps a tab widget off the pages a user may not reach, however it is told to
// go there (a tab, a key, a double click or a search that selects the page): it
// goes back to the last page it was allowed on, else to the first allowed one,
// else hides the page.
class TTabGuard : public QObject
{
    Q_OBJECT
public:
    using Allowed = std::function<bool(const QWidget *page)>;
    // One guard per tab widget: a second call only replaces the rule.
    static TTabGuard *Install(QTabWidget *tabs, Allowed allowed);

private:
    TTabGuard(QTabWidget *tabs, Allowed allowed);
    void Changed(int index);

    QTabWidget *tabs_;
    Allowed allowed_;
    QPointer<QWidget> last_;
};

// The rights menu PopupMenu2 ("Скрыть для группы" N2, "Открыть для группы" N3)
// on the protected controls of an administrator. A right click on a control (or
// on a page's tab) that has the menu opens it; its items report the control.
class TRightsMenu : public QObject
{
    Q_OBJECT
public:
    explicit TRightsMenu(QWidget *menuParent);
    ~TRightsMenu() override;

    // Gives the menu to every protected control under `root` (on), or takes it
    // from every control that has it (off).
    void Attach(QWidget *root, const TUserRights &rights, bool on);
    bool HasMenu(const QWidget *w) const;

    // The control the menu was last opened on (the popup component).
    QWidget *PopupComponent() const { return popupComponent_; }
    // Opens the menu for a control with the menu (a right click does this);
    // `exec` false only records the control (tests trigger N2/N3 themselves).
    bool OpenFor(QWidget *control, const QPoint &globalPos, bool exec = true);

    QMenu *PopupMenu2;
    QAction *N2;
    QAction *N3;

signals:
    void HideForGroup(QWidget *control); // N2
    void OpenForGroup(QWidget *control); // N3

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Detach();

    // Guarded: a control destroyed while it has the menu is simply skipped.
    std::vector<QPointer<QWidget>> attached_;
    std::vector<QPointer<QObject>> tabBars_;
    QPointer<QWidget> popupComponent_;
};
