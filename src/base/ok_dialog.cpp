/*
 * Asks a yes/no question in a modal box, answered at the workstation or, where the caller allows
 * it, from the operator terminal. ShowOkDialog stacks an entry for its box, runs the modal loop
 * and reads the result; OkDialogAccept and OkDialogCancel arrive during that loop and end the box
 * on top of the stack. FOkDialog follows that top entry.
 */
#include "base/ok_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>
#include <vector>

QPointer<TFOkDialog> FOkDialog;

namespace
{

struct OpenBox {
    QPointer<TFOkDialog> box;
    bool onTerminal;
    bool byTerminal = false; // the terminal's YES/NO closed it
};

// Boxes can nest (a timer opens one while another waits); each keeps its own entry,
// so closing the inner one leaves the outer one answerable.
std::vector<OpenBox> &OpenBoxes()
{
    static std::vector<OpenBox> boxes;
    return boxes;
}

// Looks at the top entry only: a workstation-only box lying over a terminal question keeps the
// terminal out until it closes, and the call returns false.
bool AnswerFromTerminal(int result)
{
    auto &boxes = OpenBoxes();
    if (boxes.empty() || !boxes.back().onTerminal || !boxes.back().box)
        return false;
    // done() gives the same result codes as the two buttons, so this mark alone tells the two
    // sources apart.
    boxes.back().byTerminal = true;
    boxes.back().box->done(result);
    return true;
}

} // namespace

TFOkDialog::TFOkDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName("FOkDialog");
    if (owner)
        setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(440, 240);

    sPanel1 = new QLabel(this);
    sPanel1->setObjectName("sPanel1");
    sPanel1->setAlignment(Qt::AlignCenter);
    sPanel1->setWordWrap(true);
    QFont f("Tahoma");
    f.setPixelSize(21);
    sPanel1->setFont(f);

    auto *bottom = new QWidget(this);
    bottom->setObjectName("sPanel2");
    bottom->setFixedHeight(58);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    sBitBtnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogYesButton), "Да", bottom);
    sBitBtnOk->setObjectName("sBitBtnOk");
    sBitBtnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogNoButton), "Нет", bottom);
    sBitBtnCancel->setObjectName("sBitBtnCancel");
    for (QPushButton *b : {sBitBtnOk, sBitBtnCancel}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(b, 1);
    }
    connect(sBitBtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(sBitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sPanel1, 1);
    layout->addWidget(bottom);
}

bool ShowOkDialog(QWidget *owner, UiText question, UiText caption, bool shownOnTerminal, bool *answeredOnTerminal)
{
    auto box = std::make_unique<TFOkDialog>(owner);
    box->sPanel1->setText(question.q);
    box->setWindowTitle(caption.q);
    box->setProperty("promptText", question.q);

    auto &boxes = OpenBoxes();
    boxes.push_back({box.get(), shownOnTerminal});
    FOkDialog = box.get();
    const int result = ExecModal(*box);
    // back() is this call's own entry again, since nested calls pop theirs before they return. It
    // is looked up anew because a nested push_back may have moved the entries, and read before
    // pop_back drops it.
    if (answeredOnTerminal)
        *answeredOnTerminal = boxes.back().byTerminal;
    boxes.pop_back();
    FOkDialog = boxes.empty() ? nullptr : boxes.back().box;
    // Escape or closing the window rejects the dialog, so both count as "Нет".
    return result == QDialog::Accepted;
}

bool OkDialogAccept()
{
    return AnswerFromTerminal(QDialog::Accepted);
}

bool OkDialogCancel()
{
    return AnswerFromTerminal(QDialog::Rejected);
}
