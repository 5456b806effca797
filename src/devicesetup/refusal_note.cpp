#include "devicesetup/refusal_note.h"

#include "control/interlock.h"
#include "control/manual_commands.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMetaObject>
#include <QRect>
#include <QSizePolicy>
#include <QWidget>

#include <algorithm>

namespace
{
constexpr int KeptLines = 2;
} // namespace

TRefusalNote::TRefusalNote(QWidget *window, QWidget *parent)
    : QObject(window), window_(window), label_(new QLabel(parent)), labelObject_(label_.data()), parent_(parent)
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
    // A hidden label hears of its new width only when shown: its parent tells when it changes.
    label_->installEventFilter(this);
    parent->installEventFilter(this);
}

// The room is what the longest reason needs at the label's width in its font, whether a note
// stands or not: it changes with the width or the font, never with a note's coming or going.
void TRefusalNote::KeepRoom()
{
    // Until its parent shows, the label has no width of the layout's.
    if (label_.isNull() || !label_->parentWidget()->isVisible())
        return;
    const int width = label_->width();
    const QFontMetrics metrics = label_->fontMetrics();
    int needed = KeptLines * metrics.lineSpacing();
    auto fit = [&](const QString &text) {
        const QRect r = metrics.boundingRect(QRect(0, 0, std::max(1, width - 2 * label_->margin()), 100000),
                                             Qt::TextWordWrap | int(label_->alignment()), text);
        needed = std::max(needed, r.height());
    };
    for (const char *reason : interlock_text::Refusals)
        fit(QString::fromUtf8(reason));
    fit(QString::fromUtf8(manual_text::ActuatorsNeeded));
    fit(shown_);
    const int height = needed + 2 * label_->margin() + 2;
    if (label_->minimumHeight() != height || label_->maximumHeight() != height)
        label_->setFixedHeight(height);
}

void TRefusalNote::Show(const QString &reason)
{
    label_->setText(reason);
    if (shown_ != reason) {
        shown_ = reason; // a reason of no rule above: room for it too, from now on
        KeepRoom();
    }
    label_->show();
    // Installed now, it sees the next press before the window's own key handlers take it.
    QCoreApplication::instance()->installEventFilter(this);
}

void TRefusalNote::Clear()
{
    QCoreApplication::instance()->removeEventFilter(this);
    if (label_.isNull())
        return;
    label_->hide();
    label_->clear();
}

bool TRefusalNote::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Judged once the parent's layout has given the label its width in the new font or size.
    if ((watched == labelObject_ && (type == QEvent::FontChange || type == QEvent::StyleChange)) ||
        (watched == parent_ && type == QEvent::Resize && !label_.isNull()))
        QMetaObject::invokeMethod(this, [this] { KeepRoom(); }, Qt::QueuedConnection);
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == window_)
        Clear();
    return false;
}
