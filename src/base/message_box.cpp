#include "base/message_box.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

QPointer<TMessageForm> MessageForm;

TMessageForm::TMessageForm(QWidget *owner) : QDialog(owner)
{
    setObjectName("MessageForm");
    // With an owner: a tool window centred on it; without one (start-up, before the
    // main window exists): a plain top-level window, which has its own task-bar entry.
    if (owner)
        setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(420, 240);

    Panel1 = new QLabel(this);
    Panel1->setObjectName("Panel1");
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setWordWrap(true);
    QFont f("Tahoma");
    f.setPixelSize(21);
    Panel1->setFont(f);

    sBitBtn = new QPushButton(this);
    sBitBtn->setObjectName("sBitBtn");
    sBitBtn->setFixedHeight(75);
    sBitBtn->setIconSize(QSize(48, 48));
    sBitBtn->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panel1, 1);
    layout->addWidget(sBitBtn);
    connect(sBitBtn, &QPushButton::clicked, this, &TMessageForm::sBitBtnClick);
    SetKind(false);
}

void TMessageForm::SetKind(bool error)
{
    sBitBtn->setIcon(
        style()->standardIcon(error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation));
    sBitBtn->setProperty("picture", error ? 1 : 0);
    sBitBtn->setText(error ? "  Закрыть" : "  ОK"); // Cyrillic О, Latin K, as the boxes always read
}

void TMessageForm::FitText()
{
    // Wider first, then taller: a long database message is read whole, never cut.
    const QMargins m = layout()->contentsMargins();
    const int chrome = m.left() + m.right();
    int width = 420 - chrome;
    while (width < 900 && Panel1->heightForWidth(width) > 3 * width / 4)
        width += 60;
    const int textHeight = std::max(Panel1->heightForWidth(width), Panel1->sizeHint().height());
    const int height = textHeight + sBitBtn->height() + layout()->spacing() + m.top() + m.bottom();
    const QSize want(std::max(420, width + chrome), std::max(240, height));
    setMinimumSize(want);
    resize(want);
}

void TMessageForm::sBitBtnClick()
{
    accept();
}

void TMessageForm::keyPressEvent(QKeyEvent *event)
{
    // The box sees keys before its controls: Enter and Escape close it wherever the focus is.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void ShowMessageBox(QWidget *owner, UiText text, UiText caption, bool error)
{
    auto box = std::make_unique<TMessageForm>(owner);
    // A box opened over another (a timer fires inside the modal loop) must not clear
    // the outer box's pointer when it closes.
    QPointer<TMessageForm> outer = MessageForm;
    MessageForm = box.get();
    box->setWindowTitle(caption.q);
    box->Panel1->setText(text.q);
    box->FitText();
    box->SetKind(error);
    box->setProperty("promptText", text.q);
    ExecModal(*box);
    box.reset();
    MessageForm = outer;
}

void ShowInfoBox(QWidget *owner, UiText text, UiText caption)
{
    ShowMessageBox(owner, text, caption, false);
}

void ShowErrorBox(QWidget *owner, UiText text, UiText caption)
{
    ShowMessageBox(owner, text, caption, true);
}
