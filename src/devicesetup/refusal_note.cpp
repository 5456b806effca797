#include "devicesetup/refusal_note.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QSizePolicy>
#include <QWidget>

#include <algorithm>

namespace
{
constexpr int KeptLines = 2;
} // namespace

TRefusalNote::TRefusalNote(QWidget *window, QWidget *parent)
    : QObject(window), window_(window), label_(new QLabel(parent))
{
    label_->setObjectName("LabelRefusal");
    label_->setWordWrap(true);
    label_->setStyleSheet("color: red; font-weight: bold");
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    label_->setSizePolicy(policy);
    label_->ensurePolished();
    label_->setFixedHeight(KeptLines * label_->fontMetrics().lineSpacing() + 2 * label_->margin() + 2);
    label_->hide();
}

void TRefusalNote::KeepRoom()
{
    const int width = label_->width() > 0 ? label_->width() : label_->sizeHint().width();
    const int needed = label_->heightForWidth(width);
    if (needed > label_->height())
        label_->setFixedHeight(std::max(needed, label_->height()));
}

void TRefusalNote::Show(const QString &reason)
{
    label_->setText(reason);
    KeepRoom();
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
