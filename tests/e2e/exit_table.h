#pragma once
// Every way out of the program with a window open: the program (with a driver of its
// windows, e2e_exit_rig) runs under an X server of its own with a window manager on the test's database and
// simulator; the test plays the user, the window manager's close box, the session's
// signals and the display's loss, then judges the process's end, the settings file and
// the wire.
#include "e2e_fixture.h"
#include "support/test_screen.h"

#include <QProcess>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace e2etest
{

enum class WayOut { Exit, CloseBox, Term, Hup, Int, DisplayLost };
const char *WayOutName(WayOut way);
const std::vector<WayOut> &EveryWayOut();

// One run of the program under its own X server.
class ExitRun
{
public:
    ExitRun() = default;
    ~ExitRun();
    ExitRun(const ExitRun &) = delete;
    ExitRun &operator=(const ExitRun &) = delete;

    // The X server with its window manager, then the program on the data folder; false with
    // the reason in Error.
    bool Start(const std::string &dataFolder);
    // A command of the driver; its reply without "RIG ", empty after the time-out.
    QString Ask(const QString &command, int timeoutMs = 20000);
    // The window manager's close box on the shown window of that name; true once the
    // window saw its close event (or, blocked by a modal window, once sent).
    bool CloseBox(const QString &window, bool blocked = false);
    void Signal(int sig);
    void KillDisplay();
    // Waits for the program's end; false when it still runs after ms.
    bool WaitEnd(int ms);
    bool Running() const;
    int ExitCode() const { return program_.exitCode(); }
    QProcess::ExitStatus ExitStatus() const { return program_.exitStatus(); }
    // What the program wrote on its error output (Qt's warnings).
    std::string Errors();
    const std::string &DisplayName() const { return displayName_; }
    // The processes of the program and of its X server (0 while not running).
    qint64 ProgramProcessId() const { return program_.processId(); }
    qint64 DisplayProcessId() const { return screen_.ServerProcess(); }
    // The window manager's maximise on the shown window of that name: its frame fills the
    // screen; true once the program's window stands so.
    bool Maximise(const QString &window);
    // What the screen shows in a rectangle, one 0xRRGGBB value a pixel row by row; empty when
    // the display could not be read.
    std::vector<uint32_t> ScreenPixels(const QRect &area);

    std::string Error;
    // How long the last Start took to have its screen (the X server with its window manager)
    // before the program was started, in milliseconds.
    qint64 ScreenMs = 0;

private:
    // The X window of the shown window of that name; false when it is not on the screen.
    bool WindowIdOf(const QString &window, uint32_t &id);

    vexa3::test::TTestScreen screen_;
    QProcess program_;
    std::string displayName_;
    QByteArray out_, err_;
};

// A window of the table: how it opens and what of it the settings file holds afterwards.
struct ExitWindow {
    const char *label;    // the cell's name
    const char *button;   // the set-up bar's button, null for none
    const char *window;   // the window's component name, null for none
    bool modal;           // blocks the main window
    const char *saved;    // a line the settings file holds once the window saved, null for none
    // Done once the window is open (a move started, a write begun); null for nothing.
    std::function<void(ExitRun &, ctlsim::ControllerSim &)> act;
    // The site the settings scripts/demo.sh writes describe, on a fresh copy of the demo
    // database for each cell; otherwise the small site of Ini().
    bool demoSite = false;
    // Checks of the cell's own once the program has ended (its run, with what the program
    // wrote); null for none.
    std::function<void(ExitRun &)> after = {};
    // Done once the way out is taken, while the program ends; null for nothing.
    std::function<void(ExitRun &)> ending = {};
    // The link is one TCP connection to a simulator of the cell's own (link type 2).
    bool tcpLink = false;
};

// A set-up window without flags in the settings file asks first whether to fetch them from
// the database; the user closes the question by its close box.
void CloseFlagQuestion(ExitRun &run);

// The operator resumes the order queue on its page and confirms; the queue delivers the
// demo order's first pallet, and the operation window asks to start the work on it.
void ResumeUntilDelivered(ExitRun &run);
// The operator works through the pallet's rows in the picking wizard, each time taking the
// quantity it proposes, until "Обработка закончена" can be pressed; the sum of what was taken.
int CarryEveryRow(ExitRun &run);

// The exchange log of the data folder as its bytes (empty while there is none).
std::string ExchangeLog(const std::string &dataFolder);
// What the exchange log got since it held `before`. Each history snapshot takes the log's
// head with it, so the file may have lost any part of `before` meanwhile: it starts with what
// is left of `before`, and what follows is new; with nothing of it left, all of it is new.
std::string ExchangeLogSince(const std::string &dataFolder, const std::string &before);
// How often a text occurs in another.
int Occurrences(const std::string &text, const std::string &what);

// The way-out table's cells of one window: a run of the program for every way out.
class ExitTableTest : public ProgramTest
{
protected:
    void RunRow(const ExitWindow &window);
    // The cells of those ways out only.
    void RunRow(const ExitWindow &window, const std::vector<WayOut> &ways);
    void RunCell(const ExitWindow &window, WayOut way);
};

} // namespace e2etest
