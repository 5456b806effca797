/*
 * Asks whether the load on the gripper goes back to the loading zone, and returns the answer as a
 * bool. The controls have no layout object: the constructor sets their sizes and heights, and
 * FormResize places the buttons and widens the labels, once at construction and again on each
 * resize event. AskReturn runs the window modally and frees it before returning.
 */
#include "operations/form_ask_return.h"

#include "base/prompt.h"
#include "operations/modal_results.h"
#include "operations/question_window_support.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <memory>

using namespace questionwin;

QPointer<TFormAskReturn> FormAskReturn;

TFormAskReturn::TFormAskReturn(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormAskReturn");
    setWindowTitle("Запрос возрата груза");
    SetCloseBoxOnly(*this);
    resize(360, 150);
    sLabel1 = AddLabel(this, "sLabel1", "Вернуть в зону погрузки?", 18, true);
    sLabel2 = AddLabel(this, "sLabel2", "На захватчике имеется груз!", 16);
    BitBtnOk = AddButton(this, "BitBtnOk", "Вернуть", true);
    BitBtnCancel = AddButton(this, "BitBtnCancel", "Оставить", true);
    BitBtnOk->setDefault(true);
    // Sizes are fixed before FormResize runs, since it computes the positions from them.
    for (QPushButton *b : {BitBtnOk, BitBtnCancel})
        b->setFixedSize(130, 36);
    sLabel1->setGeometry(0, 12, width(), 28);
    sLabel2->setGeometry(0, 44, width(), 24);
    setProperty("promptText", sLabel2->text());
    connect(BitBtnOk, &QPushButton::clicked, this, [this] { done(ModalOk); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { done(ModalCancel); });
    FormResize();
}

void TFormAskReturn::FormResize()
{
    // Halves towards zero, as the integer division of the layout rule.
    const int middle = width() / 2;
    // At 360 by 150, middle is 180 and top is 150 - 36 - 16 = 98; the buttons start at x 42 and
    // 188, leaving 16 pixels between them.
    const int top = height() - BitBtnOk->height() - 16;
    BitBtnOk->move(middle - BitBtnOk->width() - 8, top);
    BitBtnCancel->move(middle + 8, top);
    sLabel1->setFixedWidth(width());
    sLabel2->setFixedWidth(width());
}

// Qt holds back the resize event of a hidden widget until it is shown, so the resize in the
// constructor does not get here before the buttons exist.
void TFormAskReturn::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

bool AskReturn(QWidget *owner)
{
    auto window = std::make_unique<TFormAskReturn>(owner);
    FormAskReturn = window.get();
    CentreOnOwner(*window);
    const int result = ExecModal(*window);
    window.reset();
    FormAskReturn = nullptr;
    return result == ModalOk;
}
