/*
 * Shows one captioned integer in a small fixed-size frame and keeps the caption fitted to its
 * label. Layout and show events lead to the fitting, so whoever changes the caption need not call
 * anything.
 */
#include "operations/views/frame_loading_editor.h"

#include "base/fit_text.h"
#include "base/text_numbers.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

TFrameLoadingEditor::TFrameLoadingEditor(QWidget *owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("FrameLoadingEditor"));
    setFixedSize(56, 56);
    // Made first because sibling widgets stack in order of creation: the background must lie
    // beneath the labels and the edit.
    Shape1 = new QWidget(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(0, 0, 56, 56);
    Shape1->setAutoFillBackground(true);
    QPalette pal = Shape1->palette();
    pal.setColor(QPalette::Window, QColor(205, 205, 156));
    Shape1->setPalette(pal);
    Label1 = new QLabel(QStringLiteral("Погруз.2"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(2, 2, 52, 16);
    Label1->setAlignment(Qt::AlignCenter);
    Label2 = new QLabel(QStringLiteral("X"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(2, 24, 12, 20);
    Edit1 = new QLineEdit(QStringLiteral("0"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(14, 24, 40, 22);
}

void TFrameLoadingEditor::SetValue(int value)
{
    Edit1->setText(QString::number(value));
}

int TFrameLoadingEditor::GetValue() const
{
    return AnsiToInt(Edit1->text().toStdString());
}

bool TFrameLoadingEditor::event(QEvent *event)
{
    // A new caption asks its parent for a layout; so does the frame's first showing.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        FitCaption();
    return QFrame::event(event);
}

void TFrameLoadingEditor::FitCaption()
{
    // From the frame's own font each time: a shorter caption gets its size back.
    const QFont f =
        FontForWidth(font(), Label1->text(), Label1->contentsRect().width() - 2 * Label1->margin());
    // A font change can itself cause a layout request, which comes back through event() to this
    // method. Setting the font only when it differs lets that round end.
    if (f != Label1->font())
        Label1->setFont(f);
}
