/*
 * Runs one poll tick: it refreshes the link display, lets the device's request through when the
 * thread can take it, settles the timer's interval and shows the last result. pollInterval and
 * blink belong to the caller and carry over from tick to tick.
 */
#include "devicesetup/device_poll.h"

#include "base/progress.h"
#include "base/shape.h"
#include "control/car_thread.h"

#include <QLabel>
#include <QTimer>
#include <algorithm>

void DevicePollTick(TCarThread *car, int answerRate, const std::function<void()> &request, bool stopPending,
                    int minInterval, int &pollInterval, bool &blink, const POLL_TICK_VIEW &view)
{
    if (car != nullptr) {
        // Whole division drops the remainder: an answerRate of 987 shows as 98 %.
        const int q = answerRate / 10;
        view.Quality->setText(QString::fromUtf8("Качество связи: ") + QString::number(q) + QString::fromUtf8(" %"));
        if (!FormQ.isNull()) {
            FormQ->SetQuality(q);
            if (FormQ->GetInterval() != pollInterval)
                pollInterval = FormQ->GetInterval();
        }
        view.Led->SetBrushColor(car->LinkFailed ? QColor(Qt::red) : QColor(192, 192, 192));
        if (car->CanRunCommand())
            request();
    }
    // The clamp comes after the window's choice, so 50 chosen against a minimum of 100 gives 100.
    pollInterval = std::max(pollInterval, minInterval);
    view.Timer->setInterval(pollInterval);
    if (car != nullptr) {
        const QString result = QString::fromStdString(car->GetCommandResult());
        view.Result->setText(stopPending ? QString::fromUtf8("Команда остановки не принята: ") + result : result);
    }
    if (view.PanelError->isVisible()) {
        blink = !blink;
        QPalette p = view.LabelError->palette();
        p.setColor(QPalette::WindowText, blink ? QColor(213, 0, 0) : QColor(Qt::red));
        view.LabelError->setPalette(p);
    }
}
