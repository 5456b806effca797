#include "mainwindow/logon_panel.h"

#include "base/prompt.h"
#include "base/small_dialogs.h"
#include "operations/db_module.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <sodium.h>

namespace
{

void Wipe(std::string &s)
{
    if (!s.empty())
        sodium_memzero(s.data(), s.size());
    s.clear();
}

bool DefaultSupervisorPrompt(QWidget *owner, std::string &password)
{
    TFormInpText form(owner);
    form.setObjectName("FormSupervisor");
    form.setWindowTitle(QString::fromStdString(TLogon::SupervisorName));
    form.Label1->setText(QStringLiteral("Пароль"));
    form.setProperty("promptText", QStringLiteral("Пароль"));
    form.Edit1->setEchoMode(QLineEdit::Password);
    form.Edit1->clear();
    if (ExecModal(form) != QDialog::Accepted)
        return false;
    password = form.Edit1->text().toStdString();
    form.Edit1->clear();
    return true;
}

} // namespace

bool IsSupervisorChord(const QKeyEvent &e)
{
    const Qt::KeyboardModifiers mods =
        e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    // The Cyrillic letter on the same key, for a Russian keyboard layout.
    return mods == (Qt::ControlModifier | Qt::AltModifier) && (e.key() == Qt::Key_S || e.key() == 0x042B);
}

TLogonPanel::TLogonPanel(QWidget *parent, TDataModule1 *dm, QWidget *rightsRoot, LogonHooks hooks,
                         std::vector<std::string> protectedNames)
    : QFrame(parent), dm_(dm), root_(rightsRoot), hooks_(std::move(hooks)),
      logon_(std::make_unique<TLogon>(dm, std::move(protectedNames)))
{
    setObjectName("sPanelLogon");
    setFrameShape(QFrame::StyledPanel);

    LabelUserCaption = new QLabel(QStringLiteral("Пользователь"), this);
    DBLookupComboboxEh1 = new QComboBox(this);
    DBLookupComboboxEh1->setObjectName("DBLookupComboboxEh1");
    DBLookupComboboxEh1->setMinimumWidth(220);
    LabelPassCaption = new QLabel(QStringLiteral("Пароль"), this);
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName("sEdit1");
    sEdit1->setEchoMode(QLineEdit::Password);
    LabelUserCaption->setBuddy(DBLookupComboboxEh1);
    LabelPassCaption->setBuddy(sEdit1);

    sEdit1->setMinimumWidth(220);
    // The refusal's place is kept while it is hidden, so that neither the fields nor "Войти"
    // move when it comes or goes.
    LabelLogonError = new QLabel(QStringLiteral("Неверное имя пользователя или пароль"), this);
    LabelLogonError->setObjectName("LabelLogonError");
    LabelLogonError->setStyleSheet("color: #c00000;");
    QSizePolicy errorPolicy = LabelLogonError->sizePolicy();
    errorPolicy.setRetainSizeWhenHidden(true);
    LabelLogonError->setSizePolicy(errorPolicy);
    LabelLogonError->hide();
    ButtonLogon = new QPushButton(QStringLiteral("Войти"), this);
    ButtonLogon->setObjectName("ButtonLogon");
    ButtonLogon->setAutoDefault(false);

    // A small form at its natural size in the middle of the window.
    auto *form = new QFrame(this);
    form->setObjectName("LogonForm");
    form->setFrameShape(QFrame::StyledPanel);
    form->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *grid = new QGridLayout(form);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setVerticalSpacing(8);
    grid->addWidget(LabelUserCaption, 0, 0);
    grid->addWidget(DBLookupComboboxEh1, 0, 1);
    grid->addWidget(LabelPassCaption, 1, 0);
    grid->addWidget(sEdit1, 1, 1);
    grid->addWidget(LabelLogonError, 2, 1);
    grid->addWidget(ButtonLogon, 3, 1, Qt::AlignRight);
    for (QWidget *w : {static_cast<QWidget *>(LabelUserCaption), static_cast<QWidget *>(DBLookupComboboxEh1),
                       static_cast<QWidget *>(LabelPassCaption), static_cast<QWidget *>(sEdit1),
                       static_cast<QWidget *>(LabelLogonError), static_cast<QWidget *>(ButtonLogon)})
        w->setParent(form);
    auto *centre = new QGridLayout(this);
    centre->addWidget(form, 1, 1);
    centre->setRowStretch(0, 1);
    centre->setRowStretch(2, 1);
    centre->setColumnStretch(0, 1);
    centre->setColumnStretch(2, 1);

    rightsMenu_ = new TRightsMenu(rightsRoot ? rightsRoot : this);

    checkTimer_ = new QTimer(this);
    checkTimer_->setSingleShot(true);
    checkTimer_->setInterval(CheckDelayMs);
    connect(checkTimer_, &QTimer::timeout, this, [this] { CheckTypedPassword(true); });
    // textEdited (typing, pasting) comes just before the textChanged of the same change.
    connect(sEdit1, &QLineEdit::textEdited, this, &TLogonPanel::sEdit1Edited);
    connect(sEdit1, &QLineEdit::textChanged, this, &TLogonPanel::sEdit1Change);
    connect(sEdit1, &QLineEdit::returnPressed, this, &TLogonPanel::LogonRequested);
    connect(ButtonLogon, &QPushButton::clicked, this, &TLogonPanel::LogonRequested);
    connect(DBLookupComboboxEh1, &QComboBox::currentTextChanged, this, &TLogonPanel::UserChosen);
    connect(DBLookupComboboxEh1, QOverload<int>::of(&QComboBox::activated), this,
            &TLogonPanel::DBLookupComboboxEh1CloseUp);
    connect(rightsMenu_, &TRightsMenu::HideForGroup, this, &TLogonPanel::N2Click);
    connect(rightsMenu_, &TRightsMenu::OpenForGroup, this, &TLogonPanel::N3Click);
    DBLookupComboboxEh1->installEventFilter(this);
    sEdit1->installEventFilter(this);

    ReloadUsers();
}

TLogonPanel::~TLogonPanel() = default;

void TLogonPanel::ReloadUsers()
{
    const QString keep = DBLookupComboboxEh1->currentText();
    {
        const QSignalBlocker block(DBLookupComboboxEh1);
        DBLookupComboboxEh1->clear();
        for (const std::string &n : logon_->UserNames())
            DBLookupComboboxEh1->addItem(QString::fromStdString(n));
        const int at = DBLookupComboboxEh1->findText(keep);
        DBLookupComboboxEh1->setCurrentIndex(at >= 0 ? at : (DBLookupComboboxEh1->count() > 0 ? 0 : -1));
    }
    UserChosen(DBLookupComboboxEh1->currentText());
}

void TLogonPanel::UserChosen(const QString &name)
{
    const std::string chosen = name.toStdString();
    const bool another = chosen != logon_->SelectedUser();
    logon_->SelectUser(chosen);
    if (!another)
        return;
    // The text refused was refused for the user chosen before: for this one it is
    // checked again at the next Enter or "Войти".
    refused_ = false;
    LabelLogonError->hide();
}

void TLogonPanel::DBLookupComboboxEh1CloseUp(int)
{
    UserChosen(DBLookupComboboxEh1->currentText());
    sEdit1->setFocus();
}

void TLogonPanel::sEdit1Edited()
{
    edited_ = true;
    LabelLogonError->hide();
}

void TLogonPanel::LogonRequested()
{
    // The text refused a moment ago is not hashed again.
    if (checkTimer_->isActive() || !refused_) {
        checkTimer_->stop();
        std::string typed = sEdit1->text().toStdString();
        const bool ok = logon_->CheckPassword(typed);
        Wipe(typed);
        if (ok) {
            LabelLogonError->hide();
            ApplyLogon();
            return;
        }
        refused_ = true;
    }
    ShowRefusal();
}

void TLogonPanel::ShowRefusal()
{
    // Which of the two was wrong is not told (the label's one text).
    LabelLogonError->show();
}

void TLogonPanel::sEdit1Change(const QString &)
{
    const bool typing = edited_;
    edited_ = false;
    refused_ = false;
    // One hash per keystroke would freeze the window while the user types; a
    // clear text of an older version costs nothing and is compared at once.
    // A refusal is told once the typing pauses, as long as a log-on would take.
    if (typing && logon_->ChosenPasswordIsHashed())
        checkTimer_->start();
    else if (!CheckTypedPassword() && typing)
        checkTimer_->start();
}

bool TLogonPanel::CheckPending() const
{
    return checkTimer_->isActive();
}

bool TLogonPanel::CheckTypedPassword(bool tellRefusal)
{
    checkTimer_->stop();
    std::string typed = sEdit1->text().toStdString();
    const bool ok = logon_->CheckPassword(typed);
    Wipe(typed);
    refused_ = !ok;
    if (ok)
        ApplyLogon();
    else if (tellRefusal && !sEdit1->text().isEmpty())
        ShowRefusal();
    return ok;
}

void TLogonPanel::ClearPasswordQuietly()
{
    // The password is not kept in the hidden panel while the user works.
    checkTimer_->stop();
    const QSignalBlocker block(sEdit1);
    sEdit1->clear();
    edited_ = false;
}

void TLogonPanel::ApplyLogon()
{
    const TUserRights &rights = logon_->Rights();
    const LOGON_USER &user = logon_->User();
    ShowProtectedControls(root_, rights);
    if (hooks_.ShowUserLabel)
        hooks_.ShowUserLabel(QString::fromStdString(logon_->UserLabelText()));
    if (hooks_.LoadReportList)
        hooks_.LoadReportList(user.GroupId, false);
    HideRestrictedControls(root_, rights);
    const bool admin = rights.IsAdministrator();
    rightsMenu_->Attach(root_, rights, admin);
    if (hooks_.EnableAdministration)
        hooks_.EnableAdministration(admin);
    ClearPasswordQuietly();
    if (hooks_.AfterLogon)
        hooks_.AfterLogon();
    emit LoggedOn();
}

void TLogonPanel::ApplySupervisorLogon()
{
    const TUserRights &rights = logon_->Rights();
    if (hooks_.ShowUserLabel)
        hooks_.ShowUserLabel(QString::fromStdString(logon_->UserLabelText()));
    ShowProtectedControls(root_, rights);
    rightsMenu_->Attach(root_, rights, true);
    if (hooks_.LoadReportList)
        hooks_.LoadReportList(0, true);
    ClearPasswordQuietly();
    if (hooks_.AfterLogon)
        hooks_.AfterLogon();
    emit LoggedOn();
}

void TLogonPanel::SupervisorChord()
{
    if (!logon_->SupervisorAvailable())
        return;
    std::string password;
    const bool given = hooks_.AskSupervisorPassword ? hooks_.AskSupervisorPassword(window(), password)
                                                    : DefaultSupervisorPrompt(window(), password);
    const bool ok = given && logon_->SupervisorLogon(password);
    Wipe(password);
    if (ok)
        ApplySupervisorLogon();
}

void TLogonPanel::ChangeUser()
{
    if (hooks_.SavePageIndex)
        hooks_.SavePageIndex();
    if (hooks_.ShowLogonPanel)
        hooks_.ShowLogonPanel();
    else
        show();
    ReloadUsers();
    DBLookupComboboxEh1->setFocus();
    // Emptying the box is a change of its text: a chosen user whose password is
    // empty is logged on again at once. The check runs after the panel is up,
    // so that user ends on the pages, not on the panel.
    if (!sEdit1->text().isEmpty())
        sEdit1->clear(); // a change not typed: runs the check
    else
        CheckTypedPassword();
}

bool TLogonPanel::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == DBLookupComboboxEh1 || watched == sEdit1) && event->type() == QEvent::KeyPress &&
        IsSupervisorChord(*static_cast<QKeyEvent *>(event))) {
        SupervisorChord();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TLogonPanel::N2Click(QWidget *control)
{
    if (!dm_ || !control)
        return;
    AddGroupRestriction(dm_->Users_Group, dm_->Users_Group_Taboo, control->objectName().toStdString(),
                        ControlCaption(control).toStdString());
}

void TLogonPanel::N3Click(QWidget *control)
{
    if (!dm_ || !control)
        return;
    RemoveGroupRestriction(dm_->Users_Group, dm_->Users_Group_Taboo, dm_->Q_Group_Taboo_Del,
                           control->objectName().toStdString());
}
