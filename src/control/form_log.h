#pragma once

// The live exchange-log window "Протокол обмена": one row per frame. Any thread posts texts
// into its queue; the window's 50 ms timer moves them into the list in the UI thread.
//
// The queue is bounded: when the link runs faster than the window can show, the oldest texts
// are dropped and a row tells how many, so a poster never waits and memory stays bounded. The
// timer puts a whole batch into the list at once, and the list (log_list.h) draws only the rows
// on screen, so a line costs the same at 20 rows as at 20,000.

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include <QWidget>

#include "control/commander.h"

class TLogList;
class QMenu;
class QAction;
class QTimer;

class TFormLog : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinRows = 20;
    static constexpr int Padding1 = 40;
    static constexpr int Padding2 = 60;
    // Texts the queue holds at most: one less than Max, so that a full queue and the row telling
    // what was dropped fit the list. The timer takes them every 50 ms.
    size_t QueueCapacity() const { return capacity_.load(); }
    // The row that stands for texts dropped from a full queue.
    static std::string SkippedRowText(size_t count);

    explicit TFormLog(QWidget *owner = nullptr);
    ~TFormLog() override;

    // Any thread: a copy of the text into the queue (use PostToFormLog, which tests FormLog).
    void PostLine(const std::string &text);
    // UI thread only: one text into the list at once.
    void AddLine(const std::string &text);
    void FlushQueue();
    // Texts waiting in the queue, and those dropped from it since the timer last ran.
    size_t QueuedTexts();
    size_t SkippedTexts();

    int Max() const { return max_; }
    void SetMax(int rows);
    bool ShowNew() const;
    bool HideState() const { return hideState_; }
    void SetHideState(bool on);
    TLogList *List() const { return ListBox1; }

    // Handlers of the menu and the timer.
    void Timer1Timer();
    void pmClearLogListBoxClick();
    void pmShowNewClick();
    void pmMaxClick();
    void pmDisableStateClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void Detach();
    void Trim();
    // The list as if each text had been added in turn with AddLine, after `skipped` dropped ones.
    void AddTexts(const std::deque<std::string> &texts, size_t skipped);
    void DropOldestLocked();

    TLogList *ListBox1;
    QMenu *PopupMenuLog;
    QAction *pmShowNew;
    QAction *pmMax;
    QAction *pmDisableState;
    QTimer *Timer1;
    int max_ = 2000;
    bool hideState_ = false;
    std::mutex queueLock_;
    std::deque<std::string> queue_;
    size_t skipped_ = 0;
    std::atomic<size_t> capacity_{1999};
};

// Set while the window exists. It is the one window pointer read outside the UI thread: every
// test-and-post and the window's detaching take FormLogLock(), which outlives the window.
extern TFormLog *FormLog;
std::mutex &FormLogLock();
// Posts to the window when it is open; false when it is not.
bool PostToFormLog(const std::string &text);
// The link's and the control thread's way into the window.
LinkTrafficSink &FormLogSink();
// Creates the window (owned by owner, a top-level window of its own) when it does not exist and
// shows it modeless.
TFormLog *ShowFormLog(QWidget *owner);
