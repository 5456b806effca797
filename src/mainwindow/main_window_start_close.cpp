// The start and the close of the main window: what its creation opens and starts once the
// database is there (the settings file, the exchange log, the warehouse side, the skin), and
// every way it ends ("Выход", the frame's close box, a stop signal, the display lost):
// the windows closed in order, the stops they posted sent, the state saved.
#include "mainwindow/main_window.h"
#include "mainwindow/settings_file_report.h"
#include "mainwindow/skin_manager.h"
#include "mainwindow/stop_signals.h"

#include "base/data_folder.h"
#include "base/file.h"
#include "base/helpers.h"
#include "base/ini_file.h"
#include "base/program_end.h"
#include "base/serial_log.h"
#include "base/sound_thread.h"
#include "base/window_placement.h"
#include "control/car_thread.h"
#include "control/thread_events.h"
#include "model/warehouse.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"
#include "operations/operation_log.h"
#include "platform/folders.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QTimer>
#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace
{
const char *const ExitRefusal = "Выполняется грузовая операция\nВыход невозможен...";
} // namespace

// ---------------------------------------------------------------------------
// Start

void TVexa3Main::FormCreate()
{
    StartingOrClosing = true;
    // Saves cut short by a crash of an earlier run leave their temporary files behind.
    const int staleTemps = RemoveStaleTempFiles(DataFolder);
    OpenSettingsFile("Vexa.ini");
    // A settings file that exists but cannot be read is never saved over (it holds the
    // warehouse state): the operator ends here or goes on with defaults, saving nothing.
    if (const std::string question = SettingsReadFailureQuestion(*SettingsIni); !question.empty()) {
        if (!Services.OkDialog(this, question, "Ошибка")) {
            CloseSettingsFile();
            closed_ = true;
            Services.Quit();
            return;
        }
    }
    {
        auto hold = SettingsIni->Lock();
        SetupParams.Load(*SettingsIni);
        // The saved page, so that a close before any log-on writes it back unchanged.
        PageIndex = SettingsIni->ReadInteger("Main", "PageIndex", 0);
    }
    // A password an older file holds in the clear is sealed; one that cannot be sealed
    // leaves the file at once, and the user is told.
    if (SetupParams.Db.StoredInClear && !SettingsIni->LoadFailed() && !SetupParams.SealStoredPassword(*SettingsIni)) {
        SaveSettingsFile();
        Services.ErrorBox(this, PasswordNotSealedText(SetupParams.Db.PasswordError), "Ошибка");
    }
    ApplyFeatureVisibility();
    MakeFolders(DataFolder + "History");
    SerialLog = std::make_unique<SERIAL_LOG>(DataFolder + "History/wh.log");
    SerialLog->SetActive(true);
    if (staleTemps > 0)
        SerialLog->Write("\nУдалены временные файлы прерванных записей: " + std::to_string(staleTemps));

    // Database reports go to the exchange log; the box stays whatever is installed.
    DbReportHooks hooks = GetDbReportHooks();
    hooks.Log = [](const std::string &line) {
        if (SerialLog)
            SerialLog->Write(line);
    };
    SetDbReportHooks(hooks);
    SetDbMainWindow(this);
    LoggedOnUserName = [] { return Vexa3Main ? Vexa3Main->CurrentUserName : std::string(); };
    SetSoundSettingsProvider([] {
        SoundSettings s;
        s.Sound = SetupParams.Sound;
        s.SoundPrefix = SetupParams.SoundPrefix;
        s.SoundAttention = SetupParams.SoundAttention;
        s.SoundError = SetupParams.SoundError;
        s.SoundErrorAdd = SetupParams.SoundErrorAdd;
        return s;
    });

    DataModule1 = new TDataModule1(this);
    DataModule1->IsStartingOrClosing = [this] { return StartingOrClosing; };
    if (DataModule1->Database1.Connected()) {
        MakeLogonPanel();
        BindNavigators();
        MakeOrdersPage();
        MakeStoragePages();
        StartWarehouse();
        RestoreFormPosition(this);
        LoadSkin();
        ShowLogonPanel();
        Timer1->start();
        started_ = true;
        StartingOrClosing = false;
        return;
    }

    // No connection: the settings dialog, then the end of the program. The main
    // window is never shown.
    const bool changed = Services.DbSetupDialog(SetupParams.Db);
    if (changed) {
        auto hold = SettingsIni->Lock();
        if (!SetupParams.Save(*SettingsIni))
            Services.ErrorBox(this, SetupSaveFailureText, "Ошибка");
    }
    delete DataModule1;
    DataModule1 = nullptr;
    SaveSettingsFile();
    SerialLog.reset();
    CloseSettingsFile();
    closed_ = true;
    Services.Quit();
}

void TVexa3Main::LoadSkin()
{
    const std::string own = Services.ProgramFolder() + "Skins";
    // The manager's own folder: the installed skins when there are any.
    std::string dir = sSkinManager1->SkinDirectory();
    if (const std::string root = FindWaveRoot(); !root.empty() && FolderExists(root + "Skins"))
        dir = root + "Skins/";
    if (FolderExists(own))
        dir = own;
    else if (SettingsIni)
        dir = SettingsIni->ReadString("Skin", "SkinDir", dir);
    sSkinManager1->SetSkinDirectory(dir);
    const std::string name =
        SettingsIni ? SettingsIni->ReadString("Skin", "SkinName", "MacMetal") : "MacMetal";
    sSkinManager1->SetSkinName(name);
    QPalette pal = PanelWareHouse->palette();
    pal.setColor(QPalette::Window, GetSkinColor());
    PanelWareHouse->setPalette(pal);
}

void TVexa3Main::SaveSkin()
{
    if (!SettingsIni)
        return;
    SettingsIni->WriteString("Skin", "SkinName", sSkinManager1->SkinName());
    SettingsIni->WriteString("Skin", "SkinDir", sSkinManager1->SkinDirectory());
}

// ---------------------------------------------------------------------------
// Close

void TVexa3Main::sBitBtnCloseClick()
{
    if (Busy()) {
        Services.ErrorBox(this, ExitRefusal, "Внимание");
        return;
    }
    close();
}

void TVexa3Main::CloseOnSignal()
{
    if (closed_)
        return;
    if (!signalClose_) {
        TCloseAfterStep::Hooks h;
        h.Busy = [this] { return Busy(); };
        h.StepRunning = [] { return CarThread && !CarThread->Ready; };
        // No wait for the operation's windows: nobody may be there to answer them, so
        // they are closed like every other window.
        h.StopStep = [] {
            if (CarThread)
                CarThread->StopRequest = true;
        };
        h.StopQueue = [this] {
            if (QueueStop)
                QueueStop();
        };
        h.Close = [this] { EndUnattended(); };
        signalClose_ = new TCloseAfterStep(std::move(h), this);
    }
    signalClose_->Request();
}

void TVexa3Main::EndUnattended()
{
    if (closed_)
        return;
    if (ProgramEnd() == TProgramEnd::Running)
        SetProgramEnd(TProgramEnd::Unattended);
    // A close runs already (a question of it may be open): it goes on without asking once
    // the loops below it have ended, and no second close runs inside it.
    if (closing_ || ending_) {
        if (QApplication::activeModalWidget() != nullptr || ModalLoopDepth() > 0)
            Services.EndLoops();
        return;
    }
    ending_ = true;
    // As in the close: the order queue stops first and closes its windows without asking.
    EndOrderQueue();
    // A modal window's loop is below us on the stack: what runs after it returns still
    // uses the control thread and the settings file, so the close waits for the loops.
    const bool inLoop = QApplication::activeModalWidget() != nullptr || ModalLoopDepth() > 0;
    CloseOtherWindows();
    if (inLoop || QApplication::activeModalWidget() != nullptr) {
        Services.EndLoops();
        return;
    }
    FormClose();
    Services.Quit();
}

void TVexa3Main::EndWithoutDisplay()
{
    if (closed_)
        return;
    SetProgramEnd(TProgramEnd::NoDisplay);
    // Called again from inside the steps below (an event loop touched the lost display):
    // the steps not yet done are carried out from here; the outer call never resumes.
    if (!endStep_[0]) {
        endStep_[0] = true;
        EndOrderQueue();
        if (Busy()) {
            ServeUntil(
                [] {
                    if (!CarThread || CarThread->Ready)
                        return true;
                    CarThread->StopRequest = true;
                    return false;
                },
                5000);
        }
    }
    if (!endStep_[1]) {
        endStep_[1] = true;
        CloseOtherWindows();
    }
    if (!endStep_[2]) {
        endStep_[2] = true;
        SendPostedStops();
        if (CarThread)
            CarThread->StopAndWait(5000, [] { TQtThreadSync::ServeAll(); });
    }
    FormClose();
}

void TVexa3Main::ServeUntil(const std::function<bool()> &until, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!until() && waited.elapsed() < ms) {
        // Without a display only the control thread's calls are served: an event loop
        // would touch the lost connection.
        if (ProgramEnd() == TProgramEnd::NoDisplay) {
            TQtThreadSync::ServeAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
}

void TVexa3Main::SendPostedStops()
{
    // A closed window's stop waits in the control thread's queue, or for the link to come
    // back; ending the thread now would drop it and leave the device moving.
    bool told = false;
    const auto note = [](const char *text) {
        if (!SerialLog)
            return;
        SerialLog->Write(text);
        SerialLog->Flush();
    };
    ServeUntil(
        [&] {
            if (!CarThread || (CarThread->QueuedCommands() == 0 && CarThread->OpenStops() == 0))
                return true;
            if (!told && CarThread->StopsWaitForLink()) {
                told = true;
                note("\nEXIT: Команда остановки ждёт связи с контроллерами...");
            }
            return false;
        },
        3000);
    // The operator must know that a device may still be moving.
    if (CarThread && CarThread->OpenStops() > 0)
        note("\nEXIT: Команда остановки не передана: нет связи с контроллерами. Механизмы могут двигаться!");
}

bool TVexa3Main::CloseOtherWindows()
{
    // How many windows own this one: a tool window of a set-up window is deeper.
    const auto depth = [](const QWidget *w) {
        int d = 0;
        for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            d += p->isWindow() ? 1 : 0;
        return d;
    };
    const auto owns = [](const QWidget *owner, const QWidget *w) {
        for (const QWidget *p = w; p; p = p->parentWidget())
            if (p == owner)
                return true;
        return false;
    };
    std::set<QWidget *> refused;
    std::map<QWidget *, int> refusals;
    for (int pass = 0; pass < 200; ++pass) {
        // The top modal window first, and within it the innermost window it owns.
        QWidget *const modal = QApplication::activeModalWidget();
        QWidget *next = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w == this || !w->isVisible() || refused.count(w) || (modal && !owns(modal, w)))
                continue;
            if (!next || depth(w) > depth(next))
                next = w;
        }
        if (!next && modal && modal != this && !refused.count(modal))
            next = modal;
        if (!next)
            return refused.empty();
        const QPointer<QWidget> guard(next);
        if (next->close() || !guard || !guard->isVisible())
            continue;
        // Kept open: a person answered so at a question of the window.
        if (!EndingUnattended())
            return false;
        // Or its question was cut short when the end became unattended: asked again, the
        // window closes without asking.
        if (++refusals[next] < 2)
            continue;
        if (SerialLog)
            SerialLog->Write("\nОкно не закрылось при завершении программы: " +
                             guard->objectName().toStdString());
        refused.insert(next);
    }
    return false;
}

void TVexa3Main::closeEvent(QCloseEvent *event)
{
    // The frame's close box is refused like "Выход" while a cargo operation runs:
    // closing then would leave the machinery stopped in the middle of a move.
    if (!closed_ && Busy()) {
        Services.ErrorBox(this, ExitRefusal, "Внимание");
        event->ignore();
        return;
    }
    // A window kept open by its user at its own question keeps the program running; a
    // second click while the close runs changes nothing.
    if (!closed_ && (closing_ || !FormClose())) {
        event->ignore();
        return;
    }
    event->accept();
    Services.Quit();
}

bool TVexa3Main::FormClose()
{
    if (closed_)
        return true;
    // Not again inside itself (its waits serve events), unless the display is gone: then
    // the outer close never resumes.
    if (closing_ && ProgramEnd() != TProgramEnd::NoDisplay)
        return false;
    closing_ = true;
    // The order queue stops first and closes its windows itself: it takes no step while the
    // close waits, and the pallet's work table stays as it is, with what was carried and not
    // yet booked, for "Возобновить выполнение" after the next start.
    EndOrderQueue();
    // The other windows save into the settings file while it exists, and stop what they
    // drive while the control thread runs.
    if (!CloseOtherWindows() && !EndingUnattended()) {
        closing_ = false;
        queueEnded_ = false;
        return false;
    }
    SendPostedStops();
    StartingOrClosing = true;
    Timer1->stop();
    if (DataModule1 && DataModule1->Database1.Connected()) {
        ClearLostPalletNumbers();
        if (SettingsIni)
            SettingsIni->WriteInteger("Main", "PageIndex", PageIndex);
        SaveFormPosition(this);
        SaveSkin();
        StopWarehouse();
    } else if (started_) {
        StopWarehouse();
    }
    delete DataModule1;
    DataModule1 = nullptr;
    SaveSettingsFile();
    SerialLog.reset();
    CloseSettingsFile();
    closed_ = true;
    return true;
}

void TVexa3Main::SaveSettingsFile()
{
    // A file that could not be read was never to be saved, and the operator was told.
    if (!SettingsIni || SettingsIni->LoadFailed() || !SettingsIni->Modified() || SettingsIni->Save())
        return;
    const std::string text = SettingsSaveFailureText(*SettingsIni);
    if (SerialLog)
        SerialLog->Write("\nSETTINGS: " + text);
    Services.ErrorBox(this, text, "Ошибка");
}

void TVexa3Main::ClearLostPalletNumbers()
{
    // Only the workstation that drives the machinery knows where the pallets are;
    // another one would clear numbers of pallets it simply does not see.
    if (!SetupParams.EnableHardware || !DataModule1 || !DataModule1->Exes)
        return;
    TPgTable *exes = DataModule1->Exes;
    if (!exes->Active())
        return;
    exes->First();
    const int n = exes->RecordCount();
    std::vector<int> numbers;
    for (int i = 0; i < n && !exes->Eof(); ++i) {
        TPgField f = exes->FieldByName("exes_pallete_num");
        numbers.push_back(f.IsNull() ? 0 : f.AsInteger());
        exes->Next();
    }
    for (int p : numbers) {
        WHPOS where;
        if (WareHouse.FindCargo(p, where))
            continue;
        if (p == WareHouse.Loading1.Cargo.Number || p == WareHouse.Loading2.Cargo.Number ||
            p == WareHouse.UnpackerPlace.Cargo.Number || p == WareHouse.Gripper.Cargo.Number)
            continue;
        // The warehouse tables keep 0 for "no pallet" (the column refuses NULL).
        if (!DbExecute(&DataModule1->Database1,
                       "UPDATE wms.exes SET exes_pallete_num = 0 WHERE exes_pallete_num = $1;",
                       "Не удалось изменить данные в таблице wms.exes...", this, {DbValue(p)}))
            break;
    }
}

void TVexa3Main::RaiseFromSecondStart()
{
    if (isMinimized())
        showNormal();
    else if (!isVisible())
        show();
    raise();
    activateWindow();
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}
