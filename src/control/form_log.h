#pragma once

// The live exchange-log window "Протокол обмена": one row per frame. Any thread posts texts
// into its queue; the window's 50 ms timer moves them into the list in the UI thread.

#include <mutex>
#include <string>
#include <vector>

#include <QWidget>

#include "control/commander.h"

class QListWidget;
class QMenu;
class QAction;
class QTimer;

class TFormLog : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinRows = 20;
    static constexpr int Padding1 = 40;
    static constexpr int Padding2 = 60;

    explicit TFormLog(QWidget *owner = nullptr);
    ~TFormLog() override;

    // Any thread: a copy of the text into the queue (use PostToFormLog, which tests FormLog).
    void PostLine(const std::string &text);
    // UI thread only: one text into the list at once.
    void AddLine(const std::string &text);
    void FlushQueue();

    int Max() const { return max_; }
    void SetMax(int rows);
    bool ShowNew() const;
    bool HideState() const { return hideState_; }
    void SetHideState(bool on);
    QListWidget *List() const { return ListBox1; }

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

    QListWidget *ListBox1;
    QMenu *PopupMenuLog;
    QAction *pmShowNew;
    QAction *pmMax;
    QAction *pmDisableState;
    QTimer *Timer1;
    int max_ = 2000;
    bool hideState_ = false;
    std::mutex queueLock_;
    std::vector<std::string> queue_;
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
