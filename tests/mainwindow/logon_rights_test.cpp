#include "mainwindow/user_rights_view.h"
#include "operations/db_navigator.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// A small window: two protected buttons, a protected page and an open page,
// a speed button that is not protected, and a navigator whose inner buttons
// share the names "sBitBtn2" and "sBitBtn5" with the window's own buttons.
struct Window {
    QWidget root;
    QPushButton *spravoch, *order2, *order5;
    QToolButton *speed;
    QTabWidget *pages;
    QWidget *users, *groups, *open;
    TDBNavigatoor *nav;
    TRightsMenu *menu = nullptr; // a rights menu owned by the window, made before its controls

    explicit Window(bool menuFirst = false)
    {
        root.setObjectName("Vexa3Main");
        if (menuFirst)
            menu = new TRightsMenu(&root);
        spravoch = Button("sBitBtnSpravoch", "Справочники");
        order2 = Button("sBitBtn2", "Добавить");
        order5 = Button("sBitBtn5", "Удалить");
        speed = new QToolButton(&root);
        speed->setObjectName("sSpeedButton1");
        pages = new QTabWidget(&root);
        pages->setObjectName("sPageControl1");
        users = Page("TSUsers", "Пользователи");
        groups = Page("sTabSheet7", "Группы пользователей");
        open = Page("DirSheet", "Справочники");
        nav = new TDBNavigatoor(users);
        nav->setObjectName("DBNavigatoor7");
        root.resize(800, 600);
        root.show();
    }
    QPushButton *Button(const char *name, const char *text)
    {
        auto *b = new QPushButton(QString::fromUtf8(text), &root);
        b->setObjectName(name);
        return b;
    }
    QWidget *Page(const char *name, const char *text)
    {
        auto *p = new QWidget;
        p->setObjectName(name);
        pages->addTab(p, QString::fromUtf8(text));
        return p;
    }
};

const std::vector<std::string> Protected = {"sBitBtnSpravoch", "sBitBtn2", "sBitBtn5", "TSUsers",
                                            "sTabSheet7"};

} // namespace

TEST(LogonRights, FindsTheWindowsControlNotANavigatorsPart)
{
    Window w;
    EXPECT_EQ(FindControl(&w.root, "sBitBtn2"), w.order2);
    EXPECT_EQ(FindControl(&w.root, "sBitBtn5"), w.order5);
    EXPECT_EQ(FindControl(&w.root, "TSUsers"), w.users);
    EXPECT_EQ(FindControl(&w.root, "Vexa3Main"), &w.root);
    EXPECT_EQ(FindControl(&w.root, "sBitBtn6"), nullptr); // only inside the navigator
    EXPECT_EQ(FindControl(&w.root, "nothing"), nullptr);
    EXPECT_EQ(ControlCaption(w.users), "Пользователи");
    EXPECT_EQ(ControlCaption(w.spravoch), "Справочники");
    EXPECT_EQ(ControlCaption(w.pages), "...");
}

TEST(LogonRights, LogOnShowsProtectedThenHidesRestricted)
{
    Window w;
    w.spravoch->hide();
    w.pages->setTabVisible(0, false);

    TUserRights rights(Protected);
    rights.SetRestrictions({"sBitBtn2", "sTabSheet7", "sSpeedButton1", "sBitBtn6", "NoSuchControl"});
    ShowProtectedControls(&w.root, rights);
    EXPECT_TRUE(IsControlShown(w.spravoch)); // shown again by the log-on
    EXPECT_TRUE(IsControlShown(w.users));
    HideRestrictedControls(&w.root, rights);

    struct Case {
        QWidget *control;
        bool shown;
    } cases[] = {
        {w.spravoch, true}, {w.order2, false}, {w.order5, true}, {w.speed, false},
        {w.users, true},    {w.groups, false}, {w.open, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsControlShown(c.control), c.shown) << c.control->objectName().toStdString();
    EXPECT_FALSE(w.pages->isTabVisible(1));            // a page is hidden by its tab
    EXPECT_TRUE(w.nav->Button(6)->isVisibleTo(w.nav)); // a navigator's part is no window control
    EXPECT_FALSE(rights.IsAdministrator());
    // What sits on a restricted page is out of reach too.
    EXPECT_FALSE(MaySeeControl(w.groups, rights));
    auto *grid = new QWidget(w.groups);
    EXPECT_FALSE(MaySeeControl(grid, rights));
    EXPECT_TRUE(MaySeeControl(w.nav->Button(6), rights));
    EXPECT_TRUE(MaySeeControl(w.open, rights));

    // Every other path asks the rights: a restricted control is not shown again.
    SetControlVisible(&w.root, "sBitBtn2", true, rights);
    SetControlVisible(w.groups, true, rights);
    SetControlVisible(w.speed, true, rights);
    EXPECT_FALSE(IsControlShown(w.order2));
    EXPECT_FALSE(IsControlShown(w.groups));
    EXPECT_FALSE(IsControlShown(w.speed));
    SetControlVisible(w.order5, false, rights); // hiding always works
    EXPECT_FALSE(IsControlShown(w.order5));
    SetControlVisible(w.order5, true, rights);
    EXPECT_TRUE(IsControlShown(w.order5));

    // The next log-on of a group without restrictions shows the protected
    // controls again, but not the speed button another group hid.
    rights.SetRestrictions({});
    ShowProtectedControls(&w.root, rights);
    HideRestrictedControls(&w.root, rights);
    EXPECT_TRUE(IsControlShown(w.order2));
    EXPECT_TRUE(IsControlShown(w.groups));
    EXPECT_FALSE(IsControlShown(w.speed));
    EXPECT_TRUE(rights.MaySee("sBitBtn2"));
    EXPECT_FALSE(rights.MaySee("sSpeedButton1"));
    SetControlVisible(w.speed, true, rights);
    EXPECT_FALSE(IsControlShown(w.speed));
    EXPECT_TRUE(rights.IsAdministrator());
}

TEST(LogonRights, RightsMenuOpensOnProtectedControlsAndTheirTabs)
{
    Window w;
    TUserRights rights(Protected);
    TRightsMenu menu(&w.root);
    EXPECT_EQ(menu.PopupMenu2->objectName(), "PopupMenu2");
    EXPECT_EQ(menu.N2->text(), "Скрыть для группы");
    EXPECT_EQ(menu.N3->text(), "Открыть для группы");

    menu.Attach(&w.root, rights, true);
    EXPECT_TRUE(menu.HasMenu(w.order2));
    EXPECT_TRUE(menu.HasMenu(w.users));
    EXPECT_FALSE(menu.HasMenu(w.open));
    EXPECT_FALSE(menu.HasMenu(w.nav->Button(2)));

    QWidget *hidden = nullptr, *opened = nullptr;
    QObject::connect(&menu, &TRightsMenu::HideForGroup, [&](QWidget *c) { hidden = c; });
    QObject::connect(&menu, &TRightsMenu::OpenForGroup, [&](QWidget *c) { opened = c; });

    // A right click on a protected button opens the menu for that button.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), w.order5->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w.order5, &click);
    EXPECT_EQ(menu.PopupComponent(), w.order5);
    EXPECT_TRUE(menu.PopupMenu2->isVisible());
    menu.PopupMenu2->hide();
    menu.N2->trigger();
    EXPECT_EQ(hidden, w.order5);

    // A right click on the tab of a protected page opens it for the page; on an
    // open page's tab nothing happens.
    QTabBar *bar = w.pages->tabBar();
    const QPoint onUsers = bar->tabRect(0).center();
    QContextMenuEvent tabClick(QContextMenuEvent::Mouse, onUsers, bar->mapToGlobal(onUsers));
    QApplication::sendEvent(bar, &tabClick);
    EXPECT_EQ(menu.PopupComponent(), w.users);
    menu.PopupMenu2->hide();
    menu.N3->trigger();
    EXPECT_EQ(opened, w.users);
    EXPECT_FALSE(menu.OpenFor(w.open, QPoint(), false));
    EXPECT_EQ(menu.PopupComponent(), w.users);

    // Taken away: no control has the menu any more.
    menu.Attach(&w.root, rights, false);
    EXPECT_FALSE(menu.HasMenu(w.order5));
    EXPECT_FALSE(menu.OpenFor(w.order5, QPoint(), false));
}

namespace
{

// Collects the warnings Qt prints (a wrong connect says so only at run time).
struct Warnings {
    static inline QStringList seen;
    QtMessageHandler previous;
    Warnings() : previous(qInstallMessageHandler(&Record)) { seen.clear(); }
    ~Warnings() { qInstallMessageHandler(previous); }
    static void Record(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        // The offscreen platform's remarks on a popup are no fault of ours.
        if (type != QtDebugMsg && type != QtInfoMsg && !text.startsWith("This plugin does not support"))
            seen << text;
    }
};

void RightClick(QWidget *w)
{
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &click);
}

} // namespace

// Whichever goes first, the menu or the controls it watches, nothing dangles.
TEST(LogonRights, RightsMenuAndItsControlsMayBeDestroyedInEitherOrder)
{
    TUserRights rights(Protected);
    Warnings warnings;
    {
        // The controls first: the menu forgets them and works on a new tree.
        QWidget host;
        auto *menu = new TRightsMenu(&host);
        auto w = std::make_unique<Window>();
        menu->Attach(&w->root, rights, true);
        menu->Attach(&w->root, rights, true); // again: nothing twice
        ASSERT_TRUE(menu->OpenFor(w->order5, QPoint(), false));
        w.reset();
        EXPECT_EQ(menu->PopupComponent(), nullptr);
        menu->N2->trigger(); // no control to report
        Window next;
        menu->Attach(&next.root, rights, true);
        EXPECT_TRUE(menu->HasMenu(next.order2));
        RightClick(next.order2);
        EXPECT_EQ(menu->PopupComponent(), next.order2);
        menu->PopupMenu2->hide();
        menu->Attach(&next.root, rights, false);
        w = std::make_unique<Window>();
        menu->Attach(&w->root, rights, true);
        w.reset();
        delete menu; // with nothing left to let go of
    }
    {
        // The menu first: the controls no longer open it.
        Window w;
        auto *menu = new TRightsMenu(&w.root);
        menu->Attach(&w.root, rights, true);
        delete menu;
        RightClick(w.order5);
        QTabBar *bar = w.pages->tabBar();
        const QPoint onUsers = bar->tabRect(0).center();
        QContextMenuEvent tabClick(QContextMenuEvent::Mouse, onUsers, bar->mapToGlobal(onUsers));
        QApplication::sendEvent(bar, &tabClick);
    }
    for (const bool menuFirst : {false, true}) {
        // Owned by the window it watches, made before or after the controls: the
        // window frees both in one go.
        auto w = std::make_unique<Window>(menuFirst);
        TRightsMenu *menu = menuFirst ? w->menu : new TRightsMenu(&w->root);
        menu->Attach(&w->root, rights, true);
        EXPECT_TRUE(menu->HasMenu(w->users)) << menuFirst;
        w.reset();
    }
    EXPECT_TRUE(Warnings::seen.isEmpty()) << Warnings::seen.join('\n').toStdString();
}
