#include "logon_window_fixture.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace vexa3::test;

TEST_F(LogonPanel, TypingIsCheckedOnceItPausesAndTheCompletePasswordLogsOn)
{
    EXPECT_EQ(panel->objectName(), "sPanelLogon");
    QStringList names;
    for (int i = 0; i < panel->DBLookupComboboxEh1->count(); ++i)
        names << panel->DBLookupComboboxEh1->itemText(i);
    EXPECT_EQ(names, QStringList({"Администратор", "Гость", "Наладчик", "Оператор"}));

    Choose("Оператор");
    Type("ope");
    EXPECT_TRUE(panel->CheckPending());
    EXPECT_EQ(panel->Logon().HashChecks(), 0); // no hash per keystroke
    ASSERT_TRUE(WaitForCheck());
    EXPECT_EQ(panel->Logon().HashChecks(), 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(panel->Logon().LoggedOn());
    Type("r");
    EXPECT_FALSE(panel->Logon().LoggedOn());
    ASSERT_TRUE(QTest::qWaitFor([this] { return panel->Logon().LoggedOn(); }, vexa3::test::ScaledMs(3000)));
    EXPECT_EQ(panel->Logon().HashChecks(), 2);
    EXPECT_FALSE(panel->CheckPending());
    EXPECT_EQ(calls, (std::vector<std::string>{"LoadReportList 2", "Admin off", "AfterLogon"}));
    EXPECT_EQ(label, "Пользователь: Оператор");
    EXPECT_EQ(panel->User().Id, 2);
    EXPECT_TRUE(panel->sEdit1->text().isEmpty()); // the password is not kept

    // Group 2 restricts the directories, the users and groups pages and the set-up bar.
    EXPECT_FALSE(Shown("sBitBtnSpravoch"));
    EXPECT_FALSE(Shown("TSUsers"));
    EXPECT_FALSE(Shown("sTabSheet7"));
    EXPECT_TRUE(Shown("sBitBtnReport"));
    EXPECT_FALSE(panel->MaySee("TSUsers"));
    EXPECT_TRUE(panel->MaySee("sBitBtnReport"));
    // It restricts the groups page: its users are no administrators and get no rights menu.
    EXPECT_FALSE(panel->RightsMenu()->HasMenu(FindControl(&root, "sBitBtnReport")));
    EXPECT_FALSE(panel->RightsMenu()->HasMenu(speed));
}

TEST_F(LogonPanel, AGroupThatMayNotSeeTheGroupsPageIsNoAdministrator)
{
    Choose("Наладчик");
    Enter("naladka");
    ASSERT_TRUE(panel->Logon().LoggedOn());
    EXPECT_EQ(calls, (std::vector<std::string>{"LoadReportList 3", "Admin off", "AfterLogon"}));
    EXPECT_FALSE(Shown("sTabSheet7"));
    EXPECT_FALSE(Shown("TSUsers"));
    EXPECT_FALSE(Shown("sSpeedButton1"));
    EXPECT_FALSE(panel->RightsMenu()->HasMenu(FindControl(&root, "sBitBtnReport")));

    // The next log-on shows the protected controls again, never the speed button.
    panel->ChangeUser();
    Choose("Администратор");
    Enter("admin");
    for (const std::string &n : DefaultProtectedControls())
        EXPECT_TRUE(Shown(n.c_str())) << n;
    EXPECT_FALSE(Shown("sSpeedButton1"));
    EXPECT_FALSE(panel->MaySee("sSpeedButton1"));
    EXPECT_EQ(calls.back(), "AfterLogon");
    EXPECT_EQ(Count("Admin on"), 1);
}

TEST_F(LogonPanel, ChangeOfUserKeepsTheLastGroupsRestrictionsUntilTheNextLogOn)
{
    Choose("Оператор");
    Enter("oper");
    calls.clear();
    panel->ChangeUser();
    EXPECT_EQ(calls, (std::vector<std::string>{"SavePageIndex", "ShowLogonPanel"}));
    EXPECT_FALSE(Shown("sBitBtnSpravoch"));
    EXPECT_FALSE(Shown("TSUsers"));
    EXPECT_FALSE(panel->MaySee("TSUsers"));
    EXPECT_EQ(panel->DBLookupComboboxEh1->currentText(), "Оператор");

    // A wrong password changes nothing and says nothing.
    Enter("admin");
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(panel->User().Name, "Оператор");
    EXPECT_TRUE(rec.Boxes.empty());
}

TEST_F(LogonPanel, AUserWithAnEmptyPasswordIsLoggedOnAgainAtOnce)
{
    Choose("Гость");
    Type("x");
    EXPECT_FALSE(panel->Logon().LoggedOn());
    QTest::keyClick(panel->sEdit1, Qt::Key_Backspace); // the text is empty again: that matches
    ASSERT_TRUE(panel->Logon().LoggedOn());
    EXPECT_EQ(panel->User().Name, "Гость");
    EXPECT_TRUE(IsPasswordHash(Pass("Гость")));

    calls.clear();
    panel->ChangeUser();
    // The panel comes up first, then the empty box logs the user on again, so the
    // window ends on the user's pages.
    EXPECT_EQ(calls, (std::vector<std::string>{"SavePageIndex", "ShowLogonPanel", "LoadReportList 3",
                                               "Admin off", "AfterLogon"}));
}

TEST_F(LogonPanel, EnterChecksTheTypedTextAtOnce)
{
    Choose("Оператор");
    Type("ope");
    QTest::keyClick(panel->sEdit1, Qt::Key_Return);
    EXPECT_FALSE(panel->CheckPending());
    EXPECT_EQ(panel->Logon().HashChecks(), 1);
    EXPECT_FALSE(panel->Logon().LoggedOn());
    QTest::keyClick(panel->sEdit1, Qt::Key_Return); // nothing new to check
    EXPECT_EQ(panel->Logon().HashChecks(), 1);

    Type("r");
    QTest::keyClick(panel->sEdit1, Qt::Key_Return);
    EXPECT_TRUE(panel->Logon().LoggedOn());
    EXPECT_EQ(panel->Logon().HashChecks(), 2);
    EXPECT_FALSE(panel->CheckPending());
    EXPECT_EQ(Count("AfterLogon"), 1);
}

TEST_F(LogonPanel, ACompactFormThatSaysWhenTheLogOnIsRefused)
{
    root.resize(1400, 900);
    QTest::qWait(0);
    const QWidget *form = panel->findChild<QWidget *>("LogonForm");
    ASSERT_NE(form, nullptr);
    panel->resize(1400, 900);
    QCoreApplication::processEvents();
    EXPECT_LT(form->width(), 600);
    EXPECT_LT(form->height(), 300);
    EXPECT_NEAR(form->geometry().center().x(), panel->width() / 2, 20);
    EXPECT_NEAR(form->geometry().center().y(), panel->height() / 2, 20);

    Choose("Оператор");
    Type("wrong");
    QTest::keyClick(panel->sEdit1, Qt::Key_Return);
    EXPECT_FALSE(panel->Logon().LoggedOn());
    EXPECT_FALSE(panel->LabelLogonError->isHidden());
    // Neither the name nor the password is named as the wrong one.
    EXPECT_EQ(panel->LabelLogonError->text(), QString::fromUtf8("Неверное имя пользователя или пароль"));
    Type("x");
    EXPECT_TRUE(panel->LabelLogonError->isHidden());

    panel->sEdit1->clear();
    Type("oper");
    QTest::mouseClick(panel->ButtonLogon, Qt::LeftButton);
    EXPECT_TRUE(panel->Logon().LoggedOn());
    EXPECT_TRUE(panel->LabelLogonError->isHidden());
}

TEST_F(LogonPanel, AWrongPasswordTypedIsToldAfterThePauseThatLogsTheRightOneOn)
{
    const struct {
        const char *user, *wrong; // a stored hash; a clear text of an older version ('')
    } cases[] = {{"Оператор", "wrong"}, {"Гость", "x"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        Choose(c.user);
        panel->sEdit1->clear();
        Type(c.wrong);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !panel->LabelLogonError->isHidden(); }, ScaledMs(3000)));
        EXPECT_EQ(panel->LabelLogonError->text(), QString::fromUtf8("Неверное имя пользователя или пароль"));
        EXPECT_FALSE(panel->Logon().LoggedOn());
        EXPECT_FALSE(panel->CheckPending());
        // The next key takes the message away until its own pause.
        Type("y");
        EXPECT_TRUE(panel->LabelLogonError->isHidden());
        panel->sEdit1->clear();
        EXPECT_TRUE(panel->LabelLogonError->isHidden());
    }
    // Emptied by typing, the box is no wrong password.
    Choose("Оператор");
    Type("a");
    QTest::keyClick(panel->sEdit1, Qt::Key_Backspace);
    ASSERT_TRUE(WaitForCheck());
    EXPECT_TRUE(panel->LabelLogonError->isHidden());
    Type("oper");
    ASSERT_TRUE(WaitForCheck());
    EXPECT_EQ(panel->User().Name, "Оператор");
    EXPECT_TRUE(panel->LabelLogonError->isHidden());
}

// A wrong password for one user is no refusal of another: the person who chose the wrong
// name picks the right one in the list (by keyboard), the box still holding his password,
// and Enter or "Войти" logs him on.
TEST_F(LogonPanel, ARefusalIsNotKeptForTheNextUserChosen)
{
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "Войти" : "Enter");
        Choose("Наладчик");
        panel->sEdit1->clear();
        panel->sEdit1->setFocus();
        const int logOns = Count("AfterLogon");
        Type("oper"); // the operator's password, typed for the engineer
        QTest::keyClick(panel->sEdit1, Qt::Key_Return);
        ASSERT_EQ(Count("AfterLogon"), logOns);
        ASSERT_FALSE(panel->LabelLogonError->isHidden());

        // The user list opened with a click, the next name down ("Оператор") taken with Enter.
        QTest::mouseClick(panel->DBLookupComboboxEh1, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, ScaledMs(3000)));
        QWidget *list = QApplication::activePopupWidget()->focusWidget();
        QTest::keyClick(list ? list : QApplication::activePopupWidget(), Qt::Key_Down);
        QTest::keyClick(list ? list : QApplication::activePopupWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, ScaledMs(3000)));
        ASSERT_EQ(panel->DBLookupComboboxEh1->currentText(), QString::fromUtf8("Оператор"));
        EXPECT_EQ(panel->sEdit1->text(), QString::fromUtf8("oper"));
        EXPECT_TRUE(panel->LabelLogonError->isHidden());
        if (byButton) {
            QTest::mouseClick(panel->ButtonLogon, Qt::LeftButton);
        } else {
            QTest::mouseClick(panel->sEdit1, Qt::LeftButton);
            QTest::keyClick(panel->sEdit1, Qt::Key_Return);
        }
        ASSERT_EQ(Count("AfterLogon"), logOns + 1) << panel->LabelLogonError->text().toStdString();
        EXPECT_EQ(panel->User().Name, "Оператор");
        EXPECT_TRUE(panel->LabelLogonError->isHidden());
        panel->ChangeUser();
    }
}
