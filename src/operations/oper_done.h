#pragma once

// The operation window "Выполните следующие действия": it accompanies one
// pallet of the order queue from its work table's build to the booking, lists
// the work-table rows, shows the queue's status line (blinking, and always readable,
// while the queue waits for one of the two buttons) and carries the operator's "Начать
// обработку" and "Обработка закончена".

#include "operations/cargo_queue.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class DataSetModel;
class TPgDataSet;

class TFOperDone : public QWidget
{
    Q_OBJECT
public:
    // A window of its own (task-bar button), owned by `owner`, freed when closed.
    TFOperDone(QWidget *owner, TCargoQueue &queue, TPgDataSet *workTable);
    ~TFOperDone() override;

    // Closes without the question the frame's close asks.
    void CloseByProgram();

    // Asked when the frame closes the window while carried quantities are not
    // booked; true lets it close. Unset, the system's yes/no box asks.
    std::function<bool(QWidget *owner, const std::string &question)> Ask;

    QTableView *DBGridEh1;
    QLabel *StatusPanel;
    QPushButton *BitBtnStartEX;
    QPushButton *BitBtnReady;
    QTimer *Timer1;
    DataSetModel *GridModel;

    // Shared by every instance.
    static bool Blink;

public slots:
    void BitBtnStartEXClick();
    void BitBtnReadyClick();
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TCargoQueue &queue_;
    bool byProgram_ = false;
};

// Null whenever the window does not exist.
extern QPointer<TFOperDone> FOperDone;

// The queue's view of the window: creates it on demand and forwards to it.
class TOperDoneWindows : public ICargoOperWindow
{
public:
    // `liveView`: what the window keeps clear of when it appears (none when unset).
    TOperDoneWindows(std::function<QWidget *()> owner, TCargoQueue &queue,
                     std::function<TPgDataSet *()> table, std::function<QWidget *()> liveView = {})
        : owner_(std::move(owner)), queue_(queue), table_(std::move(table)), liveView_(std::move(liveView))
    {
    }
    bool IsOpen() const override { return !FOperDone.isNull(); }
    void Open() override;
    void Close() override;
    void SetCaption(const std::string &caption) override;
    void BringToFront() override;
    void EnableStart() override;
    void EnableReady() override;
    void PressStart() override;
    void PressReady() override;

private:
    std::function<QWidget *()> owner_;
    TCargoQueue &queue_;
    std::function<TPgDataSet *()> table_;
    std::function<QWidget *()> liveView_;
};
