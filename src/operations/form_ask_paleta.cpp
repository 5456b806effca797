/*
 * Asks which record of a pallet is true when it is both on the gripper and stored in the
 * warehouse. AskPaleta creates the window, has SetPaletaNumber fill in the number and the place,
 * runs it modally and frees it. The buttons end the dialog with ModalYes or ModalNo, and the
 * caller gets one of these or ModalCancel.
 */
#include "operations/form_ask_paleta.h"

#include "base/prompt.h"
#include "model/place_text.h"
#include "model/warehouse.h"
#include "operations/modal_results.h"
#include "operations/question_window_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

using namespace questionwin;

QPointer<TFormAskPaleta> FormAskPaleta;

TFormAskPaleta::TFormAskPaleta(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormAskPaleta");
    setWindowTitle("Выберите действие");
    SetCloseBoxOnly(*this);
    IgnoreEscape(*this);
    auto *l1 = AddLabel(this, "sLabel1", "На захватчике находится", 16);
    LabelPaletaNumber = AddLabel(this, "LabelPaletaNumber", "палета номер ", 18, true);
    auto *l3 = AddLabel(this, "sLabel3", "Уточните нахождение палеты", 16);
    auto *l4 = AddLabel(this, "sLabel4", "Такая же палета числится", 16);
    LabelOnWarehouse = AddLabel(this, "LabelOnWarehouse", "на складе:", 18, true);
    sBitBtn1 = AddButton(this, "sBitBtn1", "Палета находится на складе\nНа захватчике другая палета");
    sBitBtn2 = AddButton(this, "sBitBtn2", "На складе нет палеты\nЭта палета находится на захватчике");
    for (QPushButton *b : {sBitBtn1, sBitBtn2})
        b->setMinimumHeight(48);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(sBitBtn1);
    buttons->addWidget(sBitBtn2);
    auto *layout = new QVBoxLayout(this);
    for (QLabel *l : {l1, LabelPaletaNumber, l3, l4, LabelOnWarehouse})
        layout->addWidget(l);
    layout->addLayout(buttons);

    connect(sBitBtn1, &QPushButton::clicked, this, [this] { done(ModalYes); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { done(ModalNo); });
    adjustSize();
}

void TFormAskPaleta::SetPaletaNumber(int number, const WAREHOUSE &model)
{
    // The label shows the number passed in, while the place below is searched by the gripper's own
    // cargo number. The two lines describe one pallet when the caller passes that same number.
    LabelPaletaNumber->setText(QString::fromUtf8("палета номер %1 ...").arg(number));
    WHPOS pos;
    // If the search finds no place, the label keeps the bare "на складе:" from the constructor.
    if (model.FindCargo(model.Gripper.Cargo.Number, pos))
        LabelOnWarehouse->setText(QString::fromStdString("на складе: " + PlaceText(pos)));
    // Set here and not in the constructor, because the number is not known until now.
    setProperty("promptText", LabelPaletaNumber->text());
}

int AskPaleta(QWidget *owner, int number, const WAREHOUSE &model)
{
    auto window = std::make_unique<TFormAskPaleta>(owner);
    FormAskPaleta = window.get();
    window->SetPaletaNumber(number, model);
    CentreOnOwner(*window);
    const int result = ExecModal(*window);
    window.reset();
    FormAskPaleta = nullptr;
    // Reads as (Yes or No) ? result : ModalCancel, so any other code, such as that of a window
    // closed without a button, becomes ModalCancel.
    return result == ModalYes || result == ModalNo ? result : ModalCancel;
}
