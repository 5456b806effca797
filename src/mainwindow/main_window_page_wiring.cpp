// The main window's pages and what a user may see of them: the rights on each control, the
// pages and inner tabs a user may open, the title that follows the page in front, and the
// help key.
#include "mainwindow/main_window.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/user_rights_view.h"

#include "model/warehouse.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>

// ---------------------------------------------------------------------------
// Visibility and pages

bool TVexa3Main::MaySee(const std::string &name) const
{
    return !LogonPanel || LogonPanel->MaySee(name);
}

void TVexa3Main::SetControlVisible(QWidget *control, bool visible)
{
    if (!control)
        return;
    if (LogonPanel)
        ::SetControlVisible(control, visible, LogonPanel->Rights());
    else
        ShowControl(control, visible);
}

bool TVexa3Main::MayReach(const QWidget *control) const
{
    return !LogonPanel || MaySeeControl(control, LogonPanel->Rights());
}

bool TVexa3Main::OpenInnerPage(int mainPage, QTabWidget *tabs, QWidget *page)
{
    if (!MayOpenPage(mainPage) || !MayReach(page)) {
        // Said, not silently ignored: the user asked for the page.
        QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
        Services.InfoBox(owner,
                         "Страница \"" + ControlCaption(page).toStdString() +
                             "\" не открыта для пользователя \"" + CurrentUserName + "\".",
                         "Внимание");
        return false;
    }
    ShowPage(mainPage);
    tabs->setCurrentWidget(page);
    return true;
}

void TVexa3Main::GuardInnerPages()
{
    // The main page control has its own guard (GuardPageChange); every tab widget
    // inside the pages keeps to the pages the user may reach.
    for (QTabWidget *tabs : findChildren<QTabWidget *>())
        if (tabs != sPageControl1 && tabs->window() == this)
            TTabGuard::Install(tabs, [this](const QWidget *page) { return MayReach(page); });
}

void TVexa3Main::ApplyFeatureVisibility()
{
    const bool op = SetupParams.UseOperative;
    for (const char *name :
         {"LabelCategoryEX", "DBComboBoxStatesNameEx", "LabelCategoryNP", "DBComboBoxDetailsSource"})
        SetControlVisible(findChild<QWidget *>(name), op);
    if (auto *grid = findChild<QWidget *>("DBGridEh3"))
        if (auto *view = qobject_cast<QAbstractItemView *>(grid);
            view && view->model() && view->model()->columnCount() > 4)
            if (auto *table = qobject_cast<QTableView *>(view))
                table->setColumnHidden(4, !op);
    SetControlVisible(sSpeedButtonReoder, op);
    SetControlVisible(LabelFreeOperative, op);
    pmVisualShowOperative->setVisible(op);

    SetControlVisible(sBitBtnDvZag, SetupParams.MoveZag);
    SetControlVisible(DvZag, SetupParams.MoveZag);

    const bool hw = SetupParams.EnableHardware;
    for (QWidget *b :
         {static_cast<QWidget *>(sSpeedButtonStopOper), static_cast<QWidget *>(sSpeedButtonReoder),
          static_cast<QWidget *>(sSpeedButtonWareHouseInit)})
        b->setEnabled(hw);
    // The queue's buttons act only once an order queue is attached to the window.
    const bool queue = hw && static_cast<bool>(QueueState);
    sBitBtnRestart->setEnabled(queue);
    sBitBtnStop->setEnabled(queue);

    if (SetupParams.UseLoading2) {
        PanelLoading->show();
        SetLoadingItemIndex(WareHouse.UseLoadingPaleta2 ? 1 : 0);
    } else {
        PanelLoading->hide();
        SetLoadingItemIndex(0);
    }
    ApplyPageRights();
}

QWidget *TVexa3Main::PageOf(int index) const
{
    const QWidget *const pages[PageCount] = {OperationTabSheet, LogTabSheet,   ReportTabSheet,
                                             DirSheet,          SetupTabSheet, DvZag};
    return index >= 0 && index < PageCount ? const_cast<QWidget *>(pages[index]) : nullptr;
}

QWidget *TVexa3Main::PageButtonOf(int index) const
{
    const QWidget *const buttons[PageCount] = {sBitBtnMainOperation, nullptr, sBitBtnReport,
                                               sBitBtnSpravoch, sBitBtnWareHouseSetup, sBitBtnDvZag};
    return index >= 0 && index < PageCount ? const_cast<QWidget *>(buttons[index]) : nullptr;
}

bool TVexa3Main::MayOpenPage(int index) const
{
    const QWidget *page = PageOf(index);
    if (!page || !MaySee(page->objectName().toStdString()))
        return false;
    // A page whose button the group may not see is as shut as the page itself.
    if (const QWidget *button = PageButtonOf(index); button && !MaySee(button->objectName().toStdString()))
        return false;
    return page != DvZag || SetupParams.MoveZag;
}

void TVexa3Main::ApplyPageRights()
{
    // Both ways: a page the last user's group shut opens again for the next one.
    for (int i = 0; i < PageCount; ++i)
        ShowControl(PageOf(i), MayOpenPage(i));
}

int TVexa3Main::FirstOpenPage(int from) const
{
    for (int i = std::max(0, from); i < PageCount; ++i)
        if (const int tab = sPageControl1->indexOf(PageOf(i)); tab >= 0 && sPageControl1->isTabVisible(tab) &&
                                                               MayOpenPage(i))
            return i;
    return from > 0 ? FirstOpenPage(0) : -1;
}

void TVexa3Main::PageShown(int index)
{
    // The title line names the page in front, however it came there.
    if (!sPageControl1->isVisibleTo(this))
        return;
    PageIndex = index;
    SetTitle(QString::fromUtf8(PageTitle(index)));
}

void TVexa3Main::GuardPageChange(int tab)
{
    QWidget *page = sPageControl1->widget(tab);
    for (int i = 0; i < PageCount; ++i)
        if (PageOf(i) == page) {
            if (MayOpenPage(i)) {
                PageShown(i);
                return;
            }
            break;
        }
    // Reached by a path that should not lead there: back to a page this user may see.
    QSignalBlocker block(sPageControl1);
    if (const int back = FirstOpenPage(MayOpenPage(PageIndex) ? PageIndex : 0); back >= 0) {
        sPageControl1->setCurrentWidget(PageOf(back));
        PageShown(back);
        return;
    }
    ShowWarehouseView();
}

void TVexa3Main::SetTitle(const QString &text)
{
    sLabelTitle->setText(text);
}

void TVexa3Main::ShowBars()
{
    if (!sPanelButtons->isVisibleTo(this)) {
        sPanelButtons->show();
        sPanelInfo->show();
    }
}

void TVexa3Main::ShowPage(int index)
{
    ShowBars();
    // The page itself, not "the n-th visible tab": with an earlier tab hidden that would
    // open the wrong page. A negative index, or a page shut for this user, keeps the page in
    // front when he may see it, else opens the first one he may see; with none, the warehouse.
    int front = -1;
    for (int i = 0; i < PageCount; ++i)
        if (PageOf(i) == sPageControl1->currentWidget())
            front = i;
    int shown = index >= 0 && FirstOpenPage(index) == index ? index : front;
    if (shown < 0 || FirstOpenPage(shown) != shown)
        shown = FirstOpenPage(0);
    if (shown < 0) {
        ShowWarehouseView();
        return;
    }
    sPanelWareHouseCtrl->hide();
    sPanelMainOperation->show();
    ScrollPages->show();
    sPageControl1->show();
    PanelWareHouse->hide();
    sPanelLogon->hide();
    {
        QSignalBlocker block(sPageControl1);
        sPageControl1->setCurrentWidget(PageOf(shown));
    }
    PageShown(shown);
}

void TVexa3Main::ShowWarehouseView()
{
    ShowBars();
    sPanelMainOperation->show();
    sPageControl1->hide();
    ScrollPages->hide();
    PanelWareHouse->show();
    PanelWareHouse->raise();
    sPanelWareHouseCtrl->show();
    SetTitle(QString::fromUtf8("Состояние склада"));
    PageIndex = -1;
    sPanelLogon->hide();
}

void TVexa3Main::OpenSavedPage()
{
    if (PageIndex < 0) {
        ShowWarehouseView();
        return;
    }
    if (PageIndex >= PageCount)
        PageIndex = 0;
    ShowPage(PageIndex);
}

// ---------------------------------------------------------------------------
// Help: F1 opens the local page of the nearest help context.

int TVexa3Main::HelpContextAt(QWidget *w) const
{
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property("helpContext");
        if (v.isValid())
            return v.toInt();
    }
    return 1;
}

void TVexa3Main::OpenHelp(int context)
{
    // Beside the program, else where an installed program keeps its resources.
    const QString name = QString("help/%1.html").arg(context);
    const QString page = QString::fromStdString(Services.ProgramFolder()) + name;
    for (const QString &path : {page, QString::fromStdString(Services.ShareFolder()) + name}) {
        if (QFileInfo::exists(path)) {
            Services.ShellOpen(QUrl::fromLocalFile(path));
            return;
        }
    }
    // Said, not silently ignored: the user asked for help.
    QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
    Services.InfoBox(owner, "Справка не установлена: нет страницы\n" + page.toStdString(), "Справка");
}

void TVexa3Main::HelpKey()
{
    // The control with the focus in whichever window is active; the nearest context climbs
    // from it through its window to the window's owner.
    QWidget *f = QApplication::focusWidget();
    if (!f)
        f = QApplication::activeWindow();
    OpenHelp(HelpContextAt(f ? f : this));
}
