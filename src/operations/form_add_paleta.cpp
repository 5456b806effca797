/*
 * Builds a modeless window that asks for a new pallet and records the answer in a flag.
 * OpenAddPaleta replaces an earlier window, publishes the new one in FormAddPaleta and returns at
 * once, so the answer has to be read later from Ready. Closing the window destroys it, and the
 * global pointer is then null.
 */
#include "operations/form_add_paleta.h"

#include "operations/question_window_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace questionwin;

QPointer<TFormAddPaleta> FormAddPaleta;

TFormAddPaleta::TFormAddPaleta(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormAddPaleta");
    setWindowTitle("Добавление палеты");
    SetCloseBoxOnly(*this, true);
    // Closing deletes the object, so it must live on the heap, and a raw pointer kept by a caller
    // dangles afterwards; FormAddPaleta does not.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // One text; the lines break where the window's text broke them.
    sLabel1 = AddLabel(this, "sLabel1",
                       "Для выполнения грузовой операции\n"
                       "необходимо поместить новую палету\n"
                       "в зону погрузки...\n"
                       "\n"
                       "Нажмите \"Готово\" после размещения \n"
                       "палеты или \"Отмена\" для остановки \n"
                       "очереди ...",
                       16);
    ButtonReady = AddButton(this, "ButtonReady", "Готово");
    ButtonCancel = AddButton(this, "ButtonCancel", "Отмена");
    setProperty("promptText", sLabel1->text());

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonReady);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sLabel1);
    layout->addLayout(buttons);
    connect(ButtonReady, &QPushButton::clicked, this, &TFormAddPaleta::ButtonReadyClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormAddPaleta::ButtonCancelClick);
    adjustSize();
}

TFormAddPaleta::~TFormAddPaleta()
{
    // The comparison keeps a window that is not the published one from clearing the pointer to
    // another.
    if (FormAddPaleta == this)
        FormAddPaleta = nullptr;
}

void TFormAddPaleta::ButtonReadyClick()
{
    // Nothing here sets the flag back; a new window starts with false.
    Ready = true;
}

void TFormAddPaleta::ButtonCancelClick()
{
    close();
}

TFormAddPaleta *OpenAddPaleta(QWidget *owner)
{
    // Deleted directly, since close() would leave the deletion to the event loop and the old
    // window would outlive this call.
    if (FormAddPaleta)
        delete FormAddPaleta.data();
    auto *window = new TFormAddPaleta(owner);
    FormAddPaleta = window;
    CentreOnOwner(*window);
    window->show();
    return window;
}
