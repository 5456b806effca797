/*
 * Asks which container or pallet to fetch and returns the choice as a number. Each button carries
 * its number in the "tag" property and all share one handler, which copies the tag into Result and
 * ends the modal loop. SelectContainer creates the window, runs it and reads Result before freeing
 * it.
 */
#include "operations/form_select_cont.h"

#include "base/prompt.h"
#include "operations/question_window_support.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

using namespace questionwin;

QPointer<TFormSelectCont> FormSelectCont;

TFormSelectCont::TFormSelectCont(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormSelectCont");
    setWindowTitle("Выбор");
    SetCloseBoxOnly(*this);
    sButtonPaleta = AddButton(this, "sButtonPaleta", "Палета");
    sButton1 = AddButton(this, "sButton1", "Контейнер 1");
    sButton2 = AddButton(this, "sButton2", "Контейнер 2");
    sButton3 = AddButton(this, "sButton3", "Контейнер 3");
    sButton4 = AddButton(this, "sButton4", "Контейнер 4");
    sButtonCancel = AddButton(this, "sButtonCancel", "Отмена");

    auto *grid = new QGridLayout(this);
    // The place in this array becomes the tag, and so the number SelectContainer returns:
    // sButtonPaleta gives 0 and sButton3 gives 3. Reordering the array changes the answers.
    QPushButton *const choices[] = {sButtonPaleta, sButton1, sButton2, sButton3, sButton4};
    for (int i = 0; i < 5; ++i) {
        QPushButton *b = choices[i];
        b->setProperty("tag", i);
        auto *picture = new QLabel(this);
        // Pictures are numbered from 1, so Image1 stands above the button with tag 0.
        picture->setObjectName(QString("Image%1").arg(i + 1));
        picture->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(48, 48));
        picture->setAlignment(Qt::AlignCenter);
        grid->addWidget(picture, 0, i);
        grid->addWidget(b, 1, i);
    }
    sButtonCancel->setProperty("tag", -1);
    grid->addWidget(sButtonCancel, 2, 0, 1, 5, Qt::AlignRight);
    for (QPushButton *b : {sButtonPaleta, sButton1, sButton2, sButton3, sButton4, sButtonCancel})
        connect(b, &QPushButton::clicked, this, &TFormSelectCont::sButtonPaletaClick);
    adjustSize();
}

void TFormSelectCont::sButtonPaletaClick()
{
    // sender() is null when the slot is called directly rather than by a signal; that counts as a
    // cancel.
    auto *button = qobject_cast<QPushButton *>(sender());
    Result = button ? button->property("tag").toInt() : -1;
    // The answer is Result; the modal result only ends the loop.
    accept();
}

int SelectContainer(QWidget *owner, const std::string &caption, const std::string &paletaCaption)
{
    auto window = std::make_unique<TFormSelectCont>(owner);
    FormSelectCont = window.get();
    if (!caption.empty())
        window->setWindowTitle(QString::fromStdString(caption));
    if (!paletaCaption.empty())
        window->sButtonPaleta->setText(QString::fromStdString(paletaCaption));
    // Set after the caption is applied, so it holds the title actually shown.
    window->setProperty("promptText", window->windowTitle());
    CentreOnOwner(*window);
    ExecModal(*window);
    const int result = window->Result;
    window.reset();
    FormSelectCont = nullptr;
    return result;
}
