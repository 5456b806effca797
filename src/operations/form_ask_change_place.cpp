/*
 * Asks one modal question with two answers and turns the result into a bool. Each button ends the
 * dialog with its own code, and AskChangePlace creates the window, waits for that code, frees the
 * window and compares the code with ModalOk. FormAskChangePlace points at the window just while
 * the question is open.
 */
#include "operations/form_ask_change_place.h"

#include "base/prompt.h"
#include "operations/modal_results.h"
#include "operations/question_window_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

using namespace questionwin;

// Closing a QDialog without a button gives Rejected. The equality makes that the same answer as
// BitBtnCancel, so a closed window means another try.
static_assert(ModalOk == QDialog::Accepted && ModalCancel == QDialog::Rejected);

QPointer<TFormAskChangePlace> FormAskChangePlace;

TFormAskChangePlace::TFormAskChangePlace(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormAskChangePlace");
    setWindowTitle("Уточнение действия");
    SetCloseBoxOnly(*this);
    sLabel1 = AddLabel(this, "sLabel1", "Выберите действие...", 18, true);
    sLabel2 = AddLabel(this, "sLabel2", "Палетоместо занято !", 16);
    BitBtnOk = AddButton(this, "BitBtnOk", "Положить в другое место");
    BitBtnCancel = AddButton(this, "BitBtnCancel", "Попробовать положить ещё раз");
    BitBtnOk->setDefault(true);
    setProperty("promptText", sLabel2->text());

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sLabel1);
    layout->addWidget(sLabel2);
    layout->addLayout(buttons);

    connect(BitBtnOk, &QPushButton::clicked, this, [this] { done(ModalOk); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { done(ModalCancel); });
    adjustSize();
}

bool AskChangePlace(QWidget *owner)
{
    auto window = std::make_unique<TFormAskChangePlace>(owner);
    FormAskChangePlace = window.get();
    CentreOnOwner(*window);
    const int result = ExecModal(*window);
    // The result is already copied, so the window can go before the answer is acted on.
    window.reset();
    FormAskChangePlace = nullptr;
    return result == ModalOk;
}
