// A page that a group's rights shut is reachable by no path: its tab, the keyboard, its
// button, or a direct request for the page.
#include "main_window_fixture.h"
#include "mainwindow/logon_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace mainwindowtest;
using vexa3::test::PgContent;
using vexa3::test::PgDatabaseTest;

namespace
{

class PageRights : public PgDatabaseTest
{
protected:
    PgContent Content() const override { return PgContent::Demo; }
    TVexa3Main &LogOn(const char *user, const char *password)
    {
        std::string setup = BaseSetup(false);
        setup.replace(setup.find("MoveZag=0"), 9, "MoveZag=1");
        rig.WriteIni(DatabaseSection(Params()) + setup);
        TVexa3Main &w = rig.Open();
        EXPECT_NE(w.LogonPanel, nullptr);
        const int i = w.LogonPanel->DBLookupComboboxEh1->findText(QString::fromUtf8(user));
        EXPECT_GE(i, 0);
        w.LogonPanel->DBLookupComboboxEh1->setCurrentIndex(i);
        w.LogonPanel->sEdit1->setText(password);
        QTest::keyClick(w.LogonPanel->sEdit1, Qt::Key_Return);
        EXPECT_EQ(w.CurrentUserName, user);
        return w;
    }
    MainRig rig;
};

} // namespace

TEST_F(PageRights, AShutPageIsReachableByNoPath)
{
    struct Case {
        const char *user, *password;
        std::vector<int> shut; // page indexes the group may not open
    };
    const Case cases[] = {
        {"Оператор", "oper", {3, 4}},
        {"Администратор", "admin", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        TVexa3Main &w = LogOn(c.user, c.password);
        for (int page = 0; page < TVexa3Main::PageCount; ++page) {
            SCOPED_TRACE(TVexa3Main::PageTitle(page));
            const bool shut = std::find(c.shut.begin(), c.shut.end(), page) != c.shut.end();
            QWidget *sheet = w.PageOf(page);
            const int tab = w.sPageControl1->indexOf(sheet);
            EXPECT_EQ(w.MayOpenPage(page), !shut);
            // The tab bar.
            EXPECT_EQ(w.sPageControl1->isTabVisible(tab), !shut);
            // A button.
            if (QWidget *button = w.PageButtonOf(page)) {
                EXPECT_EQ(button->isVisibleTo(&w), !shut);
            }
            // A direct request.
            w.ShowPage(0);
            w.ShowPage(page);
            EXPECT_EQ(w.sPageControl1->currentWidget() == sheet, !shut);
            // The tab widget told to go there (what a click or a shortcut ends in).
            w.ShowPage(0);
            w.sPageControl1->setCurrentIndex(tab);
            EXPECT_EQ(w.sPageControl1->currentWidget() == sheet, !shut);
        }
        // The keyboard walks only over the pages this group may open.
        w.ShowPage(0);
        for (int k = 0; k < 2 * TVexa3Main::PageCount; ++k) {
            QTest::keyClick(w.sPageControl1, Qt::Key_Tab, Qt::ControlModifier);
            for (int page : c.shut)
                EXPECT_NE(w.sPageControl1->currentWidget(), w.PageOf(page)) << "after " << k + 1 << " Ctrl+Tab";
        }
        rig.Destroy();
    }
}

TEST_F(PageRights, TheTitleLineNamesAnOperationOnlyWhileItRunsAndEveryIconSaysWhatItMeans)
{
    TVexa3Main &w = LogOn("Оператор", "oper");
    w.SetMainOperationText("Получить груз со склада");
    EXPECT_EQ(w.LabelMainOperation->text(), QString::fromUtf8("Получить груз со склада"));
    w.OperationEnded(true);
    EXPECT_TRUE(w.LabelMainOperation->text().isEmpty());
    for (QLabel *icon : {w.ImageReplOk, w.ImageReplStop, w.ImageOperationInProgress, w.ImageOperationNone,
                         w.ImageNoInit, w.ImageInitDone, w.ImageNoAnswer, w.ImageAnswer, w.ImageQueueOff,
                         w.ImageQueueOn})
        EXPECT_FALSE(icon->toolTip().isEmpty()) << icon->objectName().toStdString();
}
