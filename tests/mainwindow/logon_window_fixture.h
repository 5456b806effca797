#pragma once

// The log-on panel on a small main window, over the demo database.

#include "base/prompt.h"
#include "support/wait_scale.h"
#include "logon_fixture.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/logon_password.h"
#include "operations/db_helpers.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace vexa3::test
{

inline const char *const LogonPages[] = {"sTabSheet10", "sTabSheet7", "TSUsers",
                                         "sTabSheet2",  "sTabSheet3", "sTabSheet8"};

// A main window's tree with every protected control (by name), a control that
// is not protected, and the log-on panel on it; the window's own parts are hooks
// that record what the log-on asks of them.
class LogonPanel : public LogonDbTest
{
protected:
    std::vector<std::string> BeforeOpen() const override
    {
        return {"insert into wms.users (users_id, users_name, users_pass, users_group_id) values "
                "(10, 'Гость', '', 3)",
                // engineers may not see the groups page (the demo's rights): they are no
                // administrators; nor a control that is not protected
                "insert into wms.users_group_taboo (users_group_taboo_group_id, users_group_taboo_compname, "
                "users_group_taboo_compcaption) values (3, 'sSpeedButton1', '')"};
    }

    void SetUp() override
    {
        LogonDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        root.setObjectName("Vexa3Main");
        pages = new QTabWidget(&root);
        pages->setObjectName("sPageControl1");
        for (const std::string &n : DefaultProtectedControls()) {
            if (std::find(std::begin(LogonPages), std::end(LogonPages), n) != std::end(LogonPages)) {
                auto *p = new QWidget;
                p->setObjectName(QString::fromStdString(n));
                pages->addTab(p, QString::fromStdString(n));
            } else {
                auto *b = new QPushButton(QString::fromStdString(n), &root);
                b->setObjectName(QString::fromStdString(n));
            }
        }
        FindControl(&root, "sBitBtnReport")->setProperty("text", QStringLiteral("Отчёты и журналы"));
        speed = new QPushButton(&root);
        speed->setObjectName("sSpeedButton1");

        LogonHooks hooks;
        hooks.ShowLogonPanel = [this] { calls.push_back("ShowLogonPanel"); };
        hooks.AfterLogon = [this] { calls.push_back("AfterLogon"); };
        hooks.SavePageIndex = [this] { calls.push_back("SavePageIndex"); };
        hooks.LoadReportList = [this](int g, bool all) {
            calls.push_back("LoadReportList " + std::to_string(g) + (all ? " all" : ""));
        };
        hooks.EnableAdministration = [this](bool on) { calls.push_back(on ? "Admin on" : "Admin off"); };
        hooks.ShowUserLabel = [this](const QString &t) { label = t.toStdString(); };
        hooks.AskSupervisorPassword = [this](QWidget *, std::string &pw) {
            ++asked;
            pw = supervisorAnswer;
            return true;
        };
        panel = new TLogonPanel(&root, dm.get(), &root, hooks);
        root.resize(900, 600);
        root.show();
    }

    void Choose(const char *user)
    {
        QComboBox *list = panel->DBLookupComboboxEh1;
        const int i = list->findText(QString::fromUtf8(user));
        ASSERT_GE(i, 0) << user;
        list->setCurrentIndex(i);
    }
    // Key by key: a hashed password is checked once the typing pauses.
    void Type(const char *text) { QTest::keyClicks(panel->sEdit1, QString::fromUtf8(text)); }
    // The whole password as one change of the box: checked at once.
    void Enter(const char *text) { panel->sEdit1->setText(QString::fromUtf8(text)); }
    // Waits for the pending check of the typed text; true when it has run.
    bool WaitForCheck() { return QTest::qWaitFor([this] { return !panel->CheckPending(); }, vexa3::test::ScaledMs(3000)); }
    bool Shown(const char *name) { return IsControlShown(FindControl(&root, name)); }
    int Count(const std::string &call)
    {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    void Chord(QWidget *w) { QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier); }
    void SetSupervisorPassword(const std::string &clear)
    {
        std::string hash;
        ASSERT_TRUE(HashUserPassword(clear, hash));
        ASSERT_TRUE(DbSetConfig(&dm->Database1, dm->SqlQueryEi, TLogon::SupervisorConfigName, hash));
    }

    QWidget root;
    QTabWidget *pages = nullptr;
    QPushButton *speed = nullptr;
    TLogonPanel *panel = nullptr;
    std::vector<std::string> calls;
    std::string label;
    std::string supervisorAnswer;
    int asked = 0;
};

} // namespace vexa3::test
