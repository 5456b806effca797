/*
 * Builds the carrier set-up's small dialogs out of line edits, lists and check boxes, and leaves
 * their public fields for the caller to fill and read. The flag dialog also offers a list of stops
 * still to be made, from which a double click fills the stop number, and it remembers its place on
 * the screen. The wizard adapts its form to one or two loading rows. Only the exit speed is held
 * to a range here, both when it is shown and when it is read back; the typed texts go out as they
 * stand.
 */
#include "devicesetup/carrier/nflag_dialogs.h"

#include "base/small_dialogs.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"
#include "devicesetup/carrier/nositel_rules.h"
#include "devicesetup/dialog_buttons.h"
#include "devicesetup/stop_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Each pointer turns null by itself when its dialog is destroyed, so test it before use.
QPointer<TFormEditNFlag> FormEditNFlag;
QPointer<TNosMaster> NosMaster;
QPointer<TFormNosAdd> FormNosAdd;


TFormEditNFlag::TFormEditNFlag(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormEditNFlag");
    setWindowTitle(QString::fromUtf8("Изменить флаг остановки"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QString::fromUtf8("Флаг остановки носителя"), this));
    auto *h = new QHBoxLayout;
    auto *form = new QFormLayout;
    EditStop = new QLineEdit(this);
    EditStop->setObjectName("EditStop");
    EditPos = new QLineEdit(this);
    EditPos->setObjectName("EditPos");
    ComboBoxProf = new QComboBox(this);
    ComboBoxProf->setObjectName("ComboBoxProf");
    form->addRow(QString::fromUtf8("Номер флага "), EditStop);
    form->addRow(QString::fromUtf8("Расстояние по дальномеру, см"), EditPos);
    form->addRow(QString::fromUtf8("Профиль движения"), ComboBoxProf);
    h->addLayout(form);
    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(QString::fromUtf8("Осталось создать\nследующие флаги"), this));
    ListBoxFlags = new QListWidget(this);
    ListBoxFlags->setObjectName("ListBoxFlags");
    side->addWidget(ListBoxFlags);
    h->addLayout(side);
    v->addLayout(h);
    v->addLayout(OkCancelRow(this, ButtonOk, ButtonCancel, "ОК"));
    connect(ListBoxFlags, &QListWidget::itemDoubleClicked, this, [this] { ListBoxFlagsDblClick(); });
    // Pairs with the saving in closeEvent and done.
    RestoreFormPosition(this);
}

void TFormEditNFlag::AddStop(int stop)
{
    AddStopOnce(ListBoxFlags, stop);
}

// Copies the chosen stop into the number field and leaves the list as it is. With nothing selected
// the field keeps its text.
void TFormEditNFlag::ListBoxFlagsDblClick()
{
    if (const auto stop = SelectedStop(ListBoxFlags))
        EditStop->setText(QString::number(*stop));
}

// QDialog::closeEvent rejects a visible dialog, which passes through done and saves the same place
// again; a dialog already hidden saves it only here.
void TFormEditNFlag::closeEvent(QCloseEvent *event)
{
    SaveFormPosition(this);
    QDialog::closeEvent(event);
}

// accept() and reject() both end here without a close event, so the place must be saved here too,
// before the base class hides the dialog.
void TFormEditNFlag::done(int result)
{
    SaveFormPosition(this);
    QDialog::done(result);
}

TNosMaster::TNosMaster(QWidget *owner) : QDialog(owner)
{
    setObjectName("NosMaster");
    setWindowTitle(QString::fromUtf8("Мастер создания флагов носителя"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QString::fromUtf8("Мастер готов создать все флаги остановок носителя.\n"
                                              "Проверьте несколько значений\n"
                                              "показаний дальномера\n"
                                              "и нажмите кнопку \"Создать флаги\"."),
                            this));
    auto *group = new QGroupBox(QString::fromUtf8("Показания дальномера носителя, см"), this);
    auto *form = new QFormLayout(group);
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    EditOnLift = edit("EditOnLift");
    EditLoadingArea1 = edit("EditLoadingArea1");
    EditLoadingArea2 = edit("EditLoadingArea2");
    EditFirst = edit("EditFirst");
    EditSizeX = edit("EditSizeX");
    LabelLoadingArea1 = new QLabel(QString::fromUtf8("Носитель у ряда погрузки"), this);
    LabelLoadingArea2 = new QLabel(QString::fromUtf8("Носитель у ряда погрузки 2"), this);
    form->addRow(QString::fromUtf8("Носитель на подъёмнике"), EditOnLift);
    form->addRow(LabelLoadingArea1, EditLoadingArea1);
    form->addRow(LabelLoadingArea2, EditLoadingArea2);
    form->addRow(QString::fromUtf8("Носитель у  флага первого ряда"), EditFirst);
    form->addRow(QString::fromUtf8("Ширина каждого ряда"), EditSizeX);
    v->addWidget(group);
    // OkCancelRow hands back both buttons, but the class keeps no field for this one, so a local
    // takes it.
    QPushButton *cancel = nullptr;
    v->addLayout(OkCancelRow(this, ButtonOk, cancel, "Создать флаги"));
    // Starts in the one-row form; a caller with two loading rows has to switch it on after
    // construction.
    SetUseLoading2(false);
}

void TNosMaster::SetUseLoading2(bool use)
{
    LabelLoadingArea1->setText(
        QString::fromUtf8(use ? "Носитель у ряда погрузки 1" : "Носитель у ряда погрузки"));
    // The label and its field make up one form row and must be hidden together. Hiding keeps any
    // text in the field, so a caller with one loading row should not read it.
    LabelLoadingArea2->setVisible(use);
    EditLoadingArea2->setVisible(use);
}

TFormNosAdd::TFormNosAdd(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormNosAdd");
    setWindowTitle(QString::fromUtf8("Настройка носителя"));
    auto *v = new QVBoxLayout(this);
    auto *group = new QGroupBox(QString::fromUtf8("Скорость съезда с платформы подъёмника"), this);
    auto *gl = new QVBoxLayout(group);
    FrameDouble1 = new TFrameDouble(group);
    FrameDouble1->setObjectName("FrameDouble1");
    // The frame gets the same limits that bound the exit speed elsewhere, before any value is set.
    FrameDouble1->Min = MinExitSpeed;
    FrameDouble1->Max = MaxExitSpeed;
    FrameDouble1->Label1->setText(QString::fromUtf8("V [%]"));
    gl->addWidget(FrameDouble1);
    v->addWidget(group);
    CheckBoxUseDrum = new QCheckBox(QString::fromUtf8("Проверять вращение барабана"), this);
    CheckBoxUseDrum->setObjectName("CheckBoxUseDrum");
    v->addWidget(CheckBoxUseDrum);
    v->addLayout(OkCancelRow(this, ButtonOk, ButtonCancel, "ОК"));
}

// Clamps before showing: with the 4 .. 50 range, 60 appears as 50 and 2 as 4.
void TFormNosAdd::SetExitSpeed(double percent)
{
    FrameDouble1->SetValue(ClampExitSpeed(percent));
}

// Value is a public field of the frame, so it is clamped again here instead of relying on
// SetExitSpeed having been the last to write it.
double TFormNosAdd::GetExitSpeed() const
{
    return ClampExitSpeed(FrameDouble1->Value);
}

void TFormNosAdd::SetUseDrum(bool use)
{
    CheckBoxUseDrum->setChecked(use);
}

bool TFormNosAdd::GetUseDrum() const
{
    return CheckBoxUseDrum->isChecked();
}
