/*
 * Prepares settings text, recording services and the window for the main window tests. A test
 * writes Vexa.ini first, then Open builds the window on it; boxes and questions the window raises
 * land in the rig's lists. SetupParams and WareHouse are globals that outlive a rig, so its
 * constructor resets them.
 */
#include "main_window_fixture.h"
#include "support/wait_scale.h"

#include "base/data_folder.h"
#include "control/car_thread.h"
#include "mainwindow/logon_panel.h"
#include "model/warehouse.h"
#include "platform/sound_player.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QThread>

namespace mainwindowtest
{

std::string DatabaseSection(const DbConnectParams &p)
{
    return "[Database]\nHost=" + p.Host + "\nPort=" + std::to_string(p.Port) + "\nUserName=" + p.UserName +
           "\nUserPassword=" + p.Password + "\nDatabaseName=" + p.DatabaseName +
           "\nConnectionTimeout=5\nCommandTimeout=20000\n";
}

std::string NoServerSection()
{
    // Port 1 on loopback refuses at once.
    return "[Database]\nHost=127.0.0.1\nPort=1\nUserName=nobody\nDatabaseName=VEXA\nConnectionTimeout=1\n";
}

std::string BaseSetup(bool enableHardware)
{
    // The text ends inside [Setup], so a caller can append more keys of that section before
    // another one starts.
    return std::string("[Setup]\nSize=2,3,2\nEnableHardware=") + (enableHardware ? "1" : "0") +
           "\nConfirmation=1\nUseOperative=0\nMoveZag=0\nSound=0\n";
}

MainRig::MainRig()
{
    SetupParams.SetDefaults();
    WareHouse.Stack.Reset();
    WareHouse.Initialised = false;
}

MainRig::~MainRig()
{
    // Members declared after the window, such as errors, would be destroyed before it, while its
    // callbacks still point at them; so the window goes here first.
    Destroy();
}

void MainRig::Destroy()
{
    window.reset();
    CloseSettingsFile();
}

void MainRig::WriteIni(const std::string &text)
{
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    QFile f(dir.qpath() + "Vexa.ini");
    // ASSERT_TRUE leaves only this function: after a failure the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(crlf.data(), qint64(crlf.size()));
}

std::string MainRig::ReadIni() const
{
    QFile f(dir.qpath() + "Vexa.ini");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

TMainWindowServices MainRig::Services()
{
    TMainWindowServices s;
    s.ErrorBox = [this](QWidget *, const std::string &t, const std::string &c) { errors.push_back({t, c}); };
    s.InfoBox = [this](QWidget *, const std::string &t, const std::string &c) { infos.push_back({t, c}); };
    s.OkDialog = [this](QWidget *, const std::string &t, const std::string &c) {
        // The answer is read at each question, so a test may change it while the window is open.
        questions.push_back({t, c});
        return answer;
    };
    s.DataFolder = [this] { return dir.path(); };
    s.ProgramFolder = [this] { return dir.path(); };
    s.ShareFolder = [this] { return share.path(); };
    s.ShellOpen = [](const QUrl &) { return true; };
    s.DbSetupDialog = [this](DB_SETTINGS &db) {
        ++dbDialogs;
        // Without a handler the dialog counts as cancelled.
        return dbDialog ? dbDialog(db) : false;
    };
    s.Quit = [this] { ++quits; };
    s.SoundDevice = [] { return std::make_unique<TSilentSoundDevice>(); };
    return s;
}

TVexa3Main &MainRig::Open()
{
    // The new window is built before the assignment drops an old one, so call Destroy before
    // opening again.
    window = std::make_unique<TVexa3Main>(Services());
    // The start's snapshot is written behind the window, and it takes the exchange log's head
    // with it: a case starts from the program once its start is on disk.
    if (window->Started())
        WaitUntil([] { return !WareHouse.HistoryPending(); }, 30000);
    return *window;
}

bool MainRig::CloseByFrame()
{
    return window->close();
}

bool WaitUntil(const std::function<bool()> &pred, int ms)
{
    QElapsedTimer t;
    t.start();
    const int limit = vexa3::test::ScaledMs(ms);
    // The condition is tested before the clock, so one that already holds succeeds without
    // processing events.
    while (!pred()) {
        if (t.elapsed() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The short sleep keeps the wait from spinning a processor core.
        QThread::msleep(2);
    }
    return true;
}

void LogOn(TVexa3Main &w, const char *user, const char *password)
{
    TLogonPanel &logon = *w.LogonPanel;
    // The user must be chosen first: setting the password text as one change starts the check. An
    // unknown name gives index -1, which clears the choice.
    logon.DBLookupComboboxEh1->setCurrentIndex(logon.DBLookupComboboxEh1->findText(QString::fromUtf8(user)));
    logon.sEdit1->setText(QString::fromUtf8(password));
}

} // namespace mainwindowtest
