/*
 * Asks what to do with the pallet on the gripper: store it, deliver it to the loading zone or
 * stop. AskToWareHouse creates the window, writes the pallet number into it, runs it modally and
 * frees it. Each button ends the dialog with its own code, which is passed back to the caller.
 */
#include "operations/form_ask_to_warehouse.h"

#include "base/prompt.h"
#include "operations/modal_results.h"
#include "operations/question_window_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

using namespace questionwin;

QPointer<TFormAskToWareHouse> FormAskToWareHouse;

TFormAskToWareHouse::TFormAskToWareHouse(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormAskToWareHouse");
    setWindowTitle("Палета на захватчике");
    SetCloseBoxOnly(*this);
    IgnoreEscape(*this);
    auto *l1 = AddLabel(this, "sLabel1", "На захватчике находится", 16);
    LabelPaletaNumber = AddLabel(this, "LabelPaletaNumber", "палета номер ", 18, true);
    auto *l3 = AddLabel(this, "sLabel3", "Выберите действие...", 16);
    sBitBtn1 = AddButton(this, "sBitBtn1", "Положить палету на склад");
    sBitBtn2 = AddButton(this, "sBitBtn2", "Доставить в зону погрузки");
    sBitBtn3 = AddButton(this, "sBitBtn3", "Остановить операции");

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {sBitBtn1, sBitBtn2, sBitBtn3})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    for (QLabel *l : {l1, LabelPaletaNumber, l3})
        layout->addWidget(l);
    layout->addLayout(buttons);

    // The codes are the contract with the caller: ModalOk stores the pallet, ModalNo delivers it,
    // ModalCancel stops the operations.
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { done(ModalOk); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { done(ModalNo); });
    connect(sBitBtn3, &QPushButton::clicked, this, [this] { done(ModalCancel); });
    adjustSize();
}

int AskToWareHouse(QWidget *owner, int number)
{
    auto window = std::make_unique<TFormAskToWareHouse>(owner);
    FormAskToWareHouse = window.get();
    // Replaces the constructor's text, which has no number; promptText is copied from the label
    // afterwards so that both carry the number.
    window->LabelPaletaNumber->setText(QString::fromUtf8("палета номер %1").arg(number));
    window->setProperty("promptText", window->LabelPaletaNumber->text());
    CentreOnOwner(*window);
    const int result = ExecModal(*window);
    window.reset();
    FormAskToWareHouse = nullptr;
    // Any code other than ModalOk and ModalNo counts as ModalCancel, so a window closed without a
    // button gives the same answer as "Остановить операции".
    return result == ModalOk || result == ModalNo ? result : ModalCancel;
}
