// The main window's status: the icons of the devices, the link and the replication, the title
// line's operation texts, the control strip's buttons, the 1 s timer that keeps them, and what
// the operations show through the window (the planner's host).
#include "mainwindow/main_window.h"
#include "mainwindow/main_status.h"

#include "base/serial_log.h"
#include "control/car_thread.h"
#include "mainwindow/visual_warehouse.h"
#include "model/warehouse.h"
#include "operations/cargo_planner.h"
#include "operations/cargo_requests.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <cstring>

namespace
{
const char *const WaitRefusal = "Дождитесь завершения\nгрузовой операции...";
} // namespace

// ---------------------------------------------------------------------------
// Status and timers

bool TVexa3Main::Busy() const
{
    return IsOperationBusy(WareHouse);
}

bool TVexa3Main::CanControlHardwareHere()
{
    return CanControlHardware();
}

void TVexa3Main::ApplyStatusIcons(const TStatusIcons &s)
{
    ImageOperationInProgress->setVisible(s.OperationInProgress);
    ImageOperationNone->setVisible(s.OperationNone);
    ImageNoInit->setVisible(s.NoInit);
    ImageInitDone->setVisible(s.InitDone);
    ImageNoAnswer->setVisible(s.NoAnswer);
    ImageAnswer->setVisible(s.Answer);
    ImageQueueOff->setVisible(s.QueueOff);
    ImageQueueOn->setVisible(s.QueueOn);
}

void TVexa3Main::ReplicationCheck()
{
    // The answer is taken from the event loop when it comes: the UI thread, and the control
    // thread's calls it serves, never wait for the server here. One check at a time.
    if (replicationAsked_)
        return;
    replicationAsked_ = DbSelectStringSoon(&DataModule1->Database1, "select client_addr from pg_stat_replication;",
                                           "", nullptr,
                                           [window = QPointer<TVexa3Main>(this)](bool ok, const std::string &addr) {
                                               if (!window)
                                                   return;
                                               window->replicationAsked_ = false;
                                               window->ShowReplication(ok, addr);
                                           });
}

void TVexa3Main::ShowReplication(bool ok, const std::string &addr)
{
    if (!ok) {
        ImageReplOk->hide();
        ImageReplStop->setToolTip(QString::fromUtf8(ReplicationStopHint));
        ImageReplStop->show();
    } else {
        // A listed standby without an address still runs: the server hides the address from
        // a role that may not read other sessions' statistics, and a standby on a local
        // socket has none.
        ImageReplOk->setToolTip(
            QString::fromStdString(ReplicationOkHint(addr.empty() ? ReplicationUnknownAddress : addr)));
        ImageReplOk->show();
        ImageReplStop->hide();
    }
}

void TVexa3Main::ReportLogWriteFailure()
{
    const int err = SerialLog ? SerialLog->TakeWriteFailure() : 0;
    if (err == 0)
        return;
    Services.ErrorBox(this,
                      "Не удалось записать журнал обмена\n" + SerialLog->GetFileName() + "\n(" + std::strerror(err) +
                          ").\nЗаписи хранятся в памяти и будут записаны, когда запись снова станет возможной...",
                      "Ошибка");
}

void TVexa3Main::ReportHistoryFailure()
{
    const std::string failure = WareHouse.TakeHistoryFailure();
    if (failure.empty())
        return;
    Services.ErrorBox(this, "Не удалось записать снимок истории склада\n" + failure + ".", "Ошибка");
}

void TVexa3Main::Timer1Timer()
{
    if (destroying_ || closed_)
        return;
    ReportLogWriteFailure();
    ReportHistoryFailure();
    if (DataModule1 && DataModule1->Database1.Connected() && replication_.Tick())
        ReplicationCheck();
    if (!CarThread)
        return;
    TStatusInputs in;
    in.Busy = IsOperationBusy(WareHouse);
    in.EnableHardware = SetupParams.EnableHardware;
    in.Initialised = WareHouse.Initialised;
    in.ExchangeFailed = CarThread->ExchangeFailed;
    in.HasQueue = static_cast<bool>(QueueState);
    in.QueueState = QueueState ? QueueState() : 0;
    if (in.Busy)
        LabelOperTime->setText(
            QString::fromStdString(OperationTimeText(WareHouse.OperationStart, Services.Now())));
    ApplyStatusIcons(ComputeStatusIcons(in));
}

// ---------------------------------------------------------------------------
// Buttons

void TVexa3Main::sSpeedButtonWareHouseInitClick()
{
    if (!CanControlHardwareHere() || Busy() || !CarThread)
        return;
    StartInitOperation();
}

void TVexa3Main::sSpeedButtonReoderClick()
{
    if (!CanControlHardwareHere() || Busy() || !CarThread)
        return;
    StartReorder();
}

void TVexa3Main::sSpeedButtonStopOperClick()
{
    if (!CanControlHardwareHere() || !Busy())
        return;
    CarThread->StopRequest = true;
}

void TVexa3Main::ImageNoInitDblClick()
{
    if (Busy()) {
        Services.InfoBox(this, WaitRefusal, "Внимание");
        return;
    }
    if (SetupParams.Confirmation &&
        !Services.OkDialog(this, "Отменить автоматическую\nинициализацию склада? Уверены?", "Внимание"))
        return;
    WareHouse.Initialised = true;
}

bool TVexa3Main::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            HelpKey();
            return true;
        }
    }
    if (watched == ImageNoInit && event->type() == QEvent::MouseButtonDblClick) {
        ImageNoInitDblClick();
        return true;
    }
    if (watched == PanelWareHouse && event->type() == QEvent::Resize)
        ResizeView();
    // The live view comes to the front (a cargo operation starts): the picking windows
    // opened meanwhile move off the floor being worked, once the view is laid out.
    if (watched == PanelWareHouse && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] {
            if (PanelWareHouse->isVisible())
                OrderQueue->KeepWindowsClearOf(WorkedFloorView());
        });
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The planner's host

void TVexa3Main::SetMainOperationText(const std::string &text)
{
    LabelMainOperation->setText(QString::fromStdString(text));
}

void TVexa3Main::SetOperationText(const std::string &text)
{
    LabelOperText->setText(QString::fromStdString(text));
}

void TVexa3Main::SetWarehouseStateText(const std::string &text)
{
    LabelWareHouseState->setText(QString::fromStdString(text));
}

void TVexa3Main::SetSelection(const WHPOS &pos)
{
    // Events of a step still arrive while the warehouse stops, after the view is gone.
    if (VisualWareHouse)
        VisualWareHouse->SetSelection(pos.x, pos.y, pos.z);
}

void TVexa3Main::RedrawRequested()
{
    // Timer2 repaints on the model's NeedRedraw.
}

void TVexa3Main::StopOrderQueue()
{
    if (QueueStop)
        QueueStop();
}

void TVexa3Main::EndOrderQueue()
{
    // The operation window closes without its question here (nobody may be there to answer
    // it, and the quantities are kept either way): the exchange log records them, once.
    if (!queueEnded_ && QueueUnbooked && SerialLog && QueueUnbooked())
        SerialLog->Write("\nEXIT: Обработанные количества не учтены в базе данных: они остаются в рабочей "
                         "таблице паллеты и учитываются после \"Возобновить выполнение\"");
    queueEnded_ = true;
    StopOrderQueue();
}

void TVexa3Main::OperationEnded(bool success)
{
    WareHouse.NeedRedraw = true;
    // The title line names an operation only while it runs.
    LabelMainOperation->clear();
    if (QueueOperationEnded)
        QueueOperationEnded(success);
}

void TVexa3Main::InstallThreadCallbacks()
{
    if (CarThread)
        Planner->InstallThreadCallbacks(*CarThread);
}
