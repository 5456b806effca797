#include "devicesetup/refusal_note.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

TRefusalNote::TRefusalNote(QWidget *window, QWidget *parent)
    : QObject(window), window_(window), label_(new QLabel(parent))
{
    label_->setObjectName("LabelRefusal");
    label_->setWordWrap(true);
    label_->setStyleSheet("color: red; font-weight: bold");
    label_->hide();
}

void TRefusalNote::Show(const QString &reason)
{
    label_->setText(reason);
    label_->show();
    // Installed now, it sees the next press before the window's own key handlers take it.
    QCoreApplication::instance()->installEventFilter(this);
}

void TRefusalNote::Clear()
{
    QCoreApplication::instance()->removeEventFilter(this);
    label_->hide();
    label_->clear();
}

bool TRefusalNote::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == window_)
        Clear();
    return false;
}
