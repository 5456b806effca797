#pragma once
// The poll tick the set-up windows of the carrier and the gripper share: the link quality
// in the status bar and the link-quality window, the link lamp, the poll request, the poll
// interval, the last command's result and the blinking error label.
#include <functional>

class QLabel;
class QTimer;
class QWidget;
class TCarThread;
class TShape;

struct POLL_TICK_VIEW {
    QLabel *Quality;
    TShape *Led;
    QTimer *Timer;
    QLabel *Result;
    QWidget *PanelError;
    QLabel *LabelError;
};

// car null: only the interval and the blinking. request sets the device's poll request; it
// runs only when the thread may take a command. stopPending: a stop the thread refused is
// still waiting, which the result panel says. minInterval: the least poll interval, ms.
void DevicePollTick(TCarThread *car, int answerRate, const std::function<void()> &request, bool stopPending,
                    int minInterval, int &pollInterval, bool &blink, const POLL_TICK_VIEW &view);
