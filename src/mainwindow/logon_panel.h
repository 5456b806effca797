#pragma once

// The log-on panel sPanelLogon of the main window: the user list
// DBLookupComboboxEh1, the password box sEdit1 (the user is logged on as soon as
// its text is the password: a typed text is checked once the typing pauses for
// CheckDelayMs or at Enter, a text set as a whole at once; a typed text refused
// is told after the same pause), the supervisor chord, and
// "Смена пользователя". It applies the rights to the window's widget tree by
// component name and calls back into the window for what the window owns.
//
// The main window places the panel, gives it itself as the rights root and
// its hooks, calls ChangeUser from "Смена пользователя", shows or selects any
// control or page only through SetControlVisible/MaySee/MaySeeControl
// (user_rights_view.h), and takes the user for its records from User()
// (LoggedOnUserName of operations/operation_log.h). TUserCardFrame goes on
// TSUsers and TUserGroupsFrame on sTabSheet7.

#include "mainwindow/logon.h"
#include "mainwindow/user_rights_view.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// What the log-on needs of the main window; unset hooks are skipped.
struct LogonHooks {
    // TVexa3Main::ShowLogonPanel: only the log-on panel visible.
    std::function<void()> ShowLogonPanel;
    // TVexa3Main::AfterLogon: bars, saved page, feature visibility.
    std::function<void()> AfterLogon;
    // [Main] PageIndex := PageIndex (at "Смена пользователя").
    std::function<void()> SavePageIndex;
    // TVexa3Main::LoadReportList: the templates of a group, or of every group.
    std::function<void(int groupId, bool allGroups)> LoadReportList;
    // "Удалить НП" and TFrameSetup::EnableHardwareButtons; not called for the supervisor.
    std::function<void(bool enabled)> EnableAdministration;
    // sLabelUser: "Пользователь: " + name, shown.
    std::function<void(const QString &text)> ShowUserLabel;
    // The supervisor's password; default: a password window through ExecModal.
    // False when refused.
    std::function<bool(QWidget *owner, std::string &password)> AskSupervisorPassword;
};

// The supervisor chord: Ctrl+Alt+S (the same key under a Russian layout, "Ы").
bool IsSupervisorChord(const QKeyEvent &e);

class TLogonPanel : public QFrame
{
    Q_OBJECT
public:
    // `rightsRoot` is the window whose controls the rights show and hide (the
    // main window); the rights menu opens on its protected controls.
    TLogonPanel(QWidget *parent, TDataModule1 *dm, QWidget *rightsRoot, LogonHooks hooks,
                std::vector<std::string> protectedNames = DefaultProtectedControls());
    ~TLogonPanel() override;

    const TLogon &Logon() const { return *logon_; }
    const TUserRights &Rights() const { return logon_->Rights(); }
    const LOGON_USER &User() const { return logon_->User(); }
    bool MaySee(const std::string &name) const { return logon_->Rights().MaySee(name); }
    TRightsMenu *RightsMenu() const { return rightsMenu_; }

    // Reloads the user list from Users, keeping the chosen name when it is still there.
    void ReloadUsers();

    // "Смена пользователя" (sBitBtnChangeUserClick).
    void ChangeUser();

    QLabel *LabelUserCaption; // "Пользователь"
    QComboBox *DBLookupComboboxEh1;
    QLabel *LabelPassCaption; // "Пароль"
    QLineEdit *sEdit1;
    QLabel *LabelLogonError; // "Неверное имя пользователя или пароль" after a refused log-on
    QPushButton *ButtonLogon; // "Войти": the check at once, like Enter

    // A password hash costs a noticeable time and memory: typing waits this long
    // after its last key before the typed text is checked.
    static constexpr int CheckDelayMs = 250;
    // A check of the box's text is waiting for the typing to pause.
    bool CheckPending() const;

signals:
    // After every log-on, once the window has applied it.
    void LoggedOn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void sEdit1Change(const QString &text);
    void sEdit1Edited();
    // Enter or "Войти": the typed text at once; a refusal says so under the field.
    void LogonRequested();
    void DBLookupComboboxEh1CloseUp(int index);
    // A user chosen in the list (by the person or by a reload) that is not the one before.
    void UserChosen(const QString &name);
    void N2Click(QWidget *control);
    void N3Click(QWidget *control);

private:
    bool refused_ = false; // the box's text was checked and refused
    // Checks the box's text; a refusal of a text typed is told when `tellRefusal`.
    bool CheckTypedPassword(bool tellRefusal = false);
    void ShowRefusal();
    void SupervisorChord();
    void ApplyLogon();
    void ApplySupervisorLogon();
    void ClearPasswordQuietly();

    TDataModule1 *dm_;
    QPointer<QWidget> root_;
    LogonHooks hooks_;
    std::unique_ptr<TLogon> logon_;
    TRightsMenu *rightsMenu_;
    QTimer *checkTimer_;
    bool edited_ = false; // the change being reported came from typing
};
