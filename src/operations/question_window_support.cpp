/*
 * Prepares the frame, keyboard behaviour, contents and position of question dialogs. The helpers
 * share no state; each works on the dialog or parent it is given. Set the flags before showing the
 * dialog, because setWindowFlags hides a visible window, and centre it once its size is final.
 */
#include "operations/question_window_support.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QObject>
#include <QPushButton>

namespace questionwin
{

namespace
{

class TEscapeFilter : public QObject
{
  public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning true stops the key before QDialog, which would reject the dialog on Escape.
        // Presses a child widget leaves unhandled travel up to the dialog and end here too.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void IgnoreEscape(QDialog &dialog)
{
    // The dialog is the filter's parent and frees it.
    dialog.installEventFilter(new TEscapeFilter(&dialog));
}

void SetCloseBoxOnly(QDialog &dialog, bool stayOnTop)
{
    Qt::WindowFlags f =
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (stayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    dialog.setWindowFlags(f);
}

QLabel *AddLabel(QWidget *parent, const char *name, const QString &text, int pixelSize, bool bold)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPushButton *AddButton(QWidget *parent, const char *name, const QString &text, bool bold)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then choose an
    // answer.
    button->setAutoDefault(false);
    if (bold) {
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
    }
    return button;
}

void CentreOnOwner(QDialog &dialog)
{
    QWidget *owner = dialog.parentWidget();
    if (!owner)
        return;
    const QRect o = owner->window()->frameGeometry();
    // Uses the current width and height, so a later resize leaves the dialog off centre.
    dialog.move(o.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

} // namespace questionwin
