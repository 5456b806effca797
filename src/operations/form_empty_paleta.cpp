/*
 * Shows a modeless window that asks what to do with an empty pallet and keeps the reply for the
 * code that polls it. OpenEmptyPaleta creates the window and returns at once; a button press only
 * stores a code in Answer. The buttons do not close the window, so that is left to the code that
 * reads Answer.
 */
#include "operations/form_empty_paleta.h"

#include "operations/question_window_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace questionwin;

QPointer<TFormEmptyPaleta> FormEmptyPaleta;

TFormEmptyPaleta::TFormEmptyPaleta(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormEmptyPaleta");
    setWindowTitle("Палета без груза");
    SetCloseBoxOnly(*this, true);
    // Closing frees the object, so it must be created with new, and a plain pointer kept elsewhere
    // goes stale; FormEmptyPaleta becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    LabelMsg = AddLabel(this, "LabelMsg", "Палета номер X не содержит\nгруза...", 18, true);
    sLabel2 = AddLabel(this, "sLabel2",
                       "Для удаления палеты со склада\n"
                       "нажмите кнопку \"Удалить\"...\n"
                       "\n"
                       "Нажмите \"На склад\" для того,\n"
                       "чтобы отправить палету на склад ...",
                       16);
    ButtonReady = AddButton(this, "ButtonReady", "Удалить");
    ButtonCancel = AddButton(this, "ButtonCancel", "На склад");

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonReady);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelMsg);
    layout->addWidget(sLabel2);
    layout->addLayout(buttons);
    connect(ButtonReady, &QPushButton::clicked, this, &TFormEmptyPaleta::ButtonReadyClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormEmptyPaleta::ButtonCancelClick);
    adjustSize();
}

TFormEmptyPaleta::~TFormEmptyPaleta()
{
    // Only the window that is registered may clear the pointer, so one created apart from it does
    // no harm.
    if (FormEmptyPaleta == this)
        FormEmptyPaleta = nullptr;
}

void TFormEmptyPaleta::ButtonReadyClick()
{
    Answer = AnswerRemove;
}

void TFormEmptyPaleta::ButtonCancelClick()
{
    Answer = AnswerToStore;
}

TFormEmptyPaleta *OpenEmptyPaleta(QWidget *owner, const std::string &message)
{
    // The old window is destroyed at once, along with an Answer not yet read, before the new one
    // is registered.
    if (FormEmptyPaleta)
        delete FormEmptyPaleta.data();
    auto *window = new TFormEmptyPaleta(owner);
    FormEmptyPaleta = window;
    window->LabelMsg->setText(QString::fromStdString(message));
    window->setProperty("promptText", window->LabelMsg->text());
    CentreOnOwner(*window);
    window->show();
    return window;
}
