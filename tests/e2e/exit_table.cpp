/*
 * Runs the program once for each pairing of a row's window with a way out and judges how it ended.
 * RunRow walks the ways; RunCell writes the settings file, starts an ExitRun, opens the window,
 * takes the way out and checks what is left behind. An ExitRun owns a screen and the program on
 * it: commands go to the program's standard input, and answers come back as "RIG " lines, matched
 * to commands by order alone. Window-manager messages bypass that channel over short-lived xcb
 * connections. Start must succeed before anything is asked.
 */
#include "exit_table.h"

#include "base/file.h"
#include "base/ini_file.h"
#include "support/sim_oracle.h"
#include "support/wait_scale.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using vexa3::test::ScaledMs;

namespace e2etest
{

const char *WayOutName(WayOut way)
{
    switch (way) {
    case WayOut::Exit:
        return "Выход";
    case WayOut::CloseBox:
        return "close box";
    case WayOut::Term:
        return "SIGTERM";
    case WayOut::Hup:
        return "SIGHUP";
    case WayOut::Int:
        return "SIGINT";
    case WayOut::DisplayLost:
        return "display lost";
    }
    // Reached only by a value with no case above; the trace then still has something to print.
    return "?";
}

const std::vector<WayOut> &EveryWayOut()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. The order here is the order in which a full row runs its cells.
    static const std::vector<WayOut> ways = {WayOut::Exit, WayOut::CloseBox,   WayOut::Term,
                                             WayOut::Hup,  WayOut::Int,        WayOut::DisplayLost};
    return ways;
}

namespace
{
// Waits for a line of the process's output, serving this process's events (the simulator
// answers from its own threads).
bool ReadLine(QProcess &p, QByteArray &buffer, QByteArray &line, int ms)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        buffer += p.readAllStandardOutput();
        const int eol = buffer.indexOf('\n');
        if (eol >= 0) {
            line = buffer.left(eol);
            // What follows the line break stays for the next call: from "A\nB" this call gives "A"
            // and leaves "B", which is returned once its own line break has arrived.
            buffer.remove(0, eol + 1);
            return true;
        }
        // Tested only after the buffer has been searched, so a whole line already received is
        // still returned when the process has ended or the time is up.
        if (t.elapsed() > ms || p.state() == QProcess::NotRunning)
            return false;
        // Short slices, so that this process's events are served about every 20 ms even while the
        // program is silent.
        p.waitForReadyRead(20);
        QCoreApplication::processEvents();
    }
}

// A connection of its own to the display; null when it cannot be had.
xcb_connection_t *ConnectTo(const std::string &display)
{
    // xcb_connect gives an object even when it fails. The failure shows only in the error check,
    // and the object must be released with xcb_disconnect all the same.
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    return c;
}

// Atom numbers belong to one server, so they are asked for by name. The 0 lets the server create a
// name it does not know yet; without a reply the result is XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}
} // namespace

// Also reached when a failed ASSERT leaves RunCell early, with the program still running. The
// program is killed before its screen is stopped, so it does not go through the lost-display way
// out during clean-up.
ExitRun::~ExitRun()
{
    if (program_.state() != QProcess::NotRunning) {
        program_.kill();
        program_.waitForFinished(5000);
    }
    KillDisplay();
}

bool ExitRun::Start(const std::string &dataFolder)
{
    // A screen of its own, as a workstation's: an X server with a window manager.
    QElapsedTimer screenTime;
    screenTime.start();
    const bool screen = screen_.Start();
    // Taken before the outcome is looked at, so the time is known for a failed start too.
    ScreenMs = screenTime.elapsed();
    if (!screen) {
        Error = screen_.Error;
        return false;
    }
    displayName_ = screen_.Display();
    QByteArray line;

    // The program as it ships, with the driver of its windows loaded into it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXA3_DATA_DIR", QString::fromStdString(dataFolder));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromStdString(displayName_));
    env.insert("QT_PLUGIN_PATH", EXIT_RIG_PLUGIN_DIR);
    // Qt reads this name and the plugin folder while the application object is being created, so
    // both must be in the environment before the program starts.
    env.insert("QT_QPA_GENERIC_PLUGINS", "exitrig");
    env.remove("XAUTHORITY");
    program_.setProcessEnvironment(env);
    program_.start(VEXA3_PROGRAM_FILE);
    if (!program_.waitForStarted(5000)) {
        Error = "the program did not start";
        return false;
    }
    // The very first line must be this one. Ask skips lines it does not know, but here any other
    // line fails the start and is quoted in Error.
    if (!ReadLine(program_, out_, line, ScaledMs(30000)) || line != "RIG ready") {
        Error = "the program's window never came: " + line.toStdString() + " / " + Errors();
        return false;
    }
    return true;
}

// Sends one command and returns the next line that starts with "RIG ", without those four
// characters: "RIG shown FormCheck" gives "shown FormCheck". Other output is skipped, and the time
// limit counts anew for each line read. An empty string means that no answer came.
QString ExitRun::Ask(const QString &command, int timeoutMs)
{
    program_.write((command + "\n").toUtf8());
    QByteArray line;
    while (ReadLine(program_, out_, line, ScaledMs(timeoutMs)))
        if (line.startsWith("RIG "))
            return QString::fromUtf8(line.mid(4));
    return {};
}

bool ExitRun::WindowIdOf(const QString &window, uint32_t &id)
{
    // The window is there for the user once it is on the screen.
    const QString reply = Ask("winid " + window);
    if (!reply.startsWith("winid "))
        return false;
    // "winid 4194311" gives 4194311. With any other reply `id` is left as the caller set it.
    id = static_cast<uint32_t>(reply.mid(6).toULongLong());
    return true;
}

// True means that the program reported the close event or ended. For a blocked window it means
// only that the server took the message, since no close event is to be expected.
bool ExitRun::CloseBox(const QString &window, bool blocked)
{
    uint32_t id = 0;
    xcb_connection_t *c = WindowIdOf(window, id) ? ConnectTo(displayName_) : nullptr;
    if (!c)
        return false;
    // What a window manager sends when its close box is clicked.
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = id;
    ev.type = Atom(c, "WM_PROTOCOLS");
    // The first data word names the request within WM_PROTOCOLS: here, that the window should
    // close.
    ev.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    const QByteArray seen = "close event: " + window.toUtf8() + "\n";
    // Brings the error output received so far into err_ before counting, so an earlier close of
    // the same window is not taken for this one. With one such line already there, the wait below
    // ends at the second.
    Errors();
    const auto before = err_.count(seen);
    // Checked: the server has taken the message before this connection ends. A connection
    // closed at once may take its last request with it unread.
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev)));
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(c);
    // A window blocked by a modal one never sees it.
    if (!sent || blocked)
        return sent;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ScaledMs(10000) && Running()) {
        program_.waitForReadyRead(20);
        Errors();
        if (err_.count(seen) > before)
            return true;
    }
    // The close may end the program before its report is seen, and that counts as success; a
    // program still running when the time is up does not.
    return !Running();
}

// The message is only a request to the window manager, so its delivery proves nothing about the
// window. True is returned once the program itself reports that the window covers the whole
// screen.
bool ExitRun::Maximise(const QString &window)
{
    uint32_t id = 0;
    xcb_connection_t *c = WindowIdOf(window, id) ? ConnectTo(displayName_) : nullptr;
    if (!c)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QRect whole(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    // What the window manager's maximise button asks of it: both directions added to the
    // window's state.
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = id;
    ev.type = Atom(c, "_NET_WM_STATE");
    ev.data.data32[0] = 1; // add
    ev.data.data32[1] = Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    ev.data.data32[2] = Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    ev.data.data32[3] = 1; // asked by an application
    // Sent to the root window with the substructure masks, because that is where a window manager
    // listens. CloseBox instead sends to the window itself with an empty mask, which reaches the
    // client that created it.
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, screen->root,
                                  XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                  reinterpret_cast<const char *>(&ev)));
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(c);
    if (!sent)
        return false;
    // The answer is compared as text, so the format must match exactly: on a 1280 by 1024 screen
    // it is "where 0 0 1280 1024".
    const QString wanted =
        QString("where %1 %2 %3 %4").arg(whole.x()).arg(whole.y()).arg(whole.width()).arg(whole.height());
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ScaledMs(10000) && Running()) {
        if (Ask("where " + window) == wanted)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Returns the area row by row, so the pixel at column x and row y of the area is element y * width
// + x. The result is empty for an empty area, a failed connection or an image of another format.
std::vector<uint32_t> ExitRun::ScreenPixels(const QRect &area)
{
    std::vector<uint32_t> pixels;
    if (area.isEmpty())
        return pixels;
    xcb_connection_t *c = ConnectTo(displayName_);
    if (!c)
        return pixels;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The root window's contents are what the windows on it show where they are seen.
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(area.x()),
                      static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()), ~0u),
        nullptr);
    // The server's 24-bit screen holds a pixel in 32 bits, so rows need no padding.
    const size_t count = static_cast<size_t>(area.width()) * static_cast<size_t>(area.height());
    // The length is checked before the copy: an area of 200 by 100 is 20000 pixels and must come
    // as 80000 bytes. The server refuses an area reaching off the screen, which leaves `image`
    // null.
    if (image && image->depth == 24 && static_cast<size_t>(xcb_get_image_data_length(image)) == count * 4) {
        pixels.resize(count);
        std::memcpy(pixels.data(), xcb_get_image_data(image), count * 4);
        // The top byte carries no colour at depth 24, so it is cleared to let pixels be compared
        // as plain numbers.
        for (uint32_t &p : pixels)
            p &= 0xFFFFFF;
    }
    std::free(image);
    xcb_disconnect(c);
    return pixels;
}

void ExitRun::Signal(int sig)
{
    ::kill(static_cast<pid_t>(program_.processId()), sig);
}

// Serves both as a way out and as the destructor's clean-up, so in a lost-display cell the screen
// is told to stop twice.
void ExitRun::KillDisplay()
{
    screen_.Stop();
}

// Gives true at once for a program that has already ended. The limit is used as given; callers
// apply ScaledMs where a slow machine matters.
bool ExitRun::WaitEnd(int ms)
{
    QElapsedTimer t;
    t.start();
    while (program_.state() != QProcess::NotRunning) {
        if (t.elapsed() > ms)
            return false;
        program_.waitForFinished(20);
        QCoreApplication::processEvents();
    }
    return true;
}

bool ExitRun::Running() const
{
    return program_.state() != QProcess::NotRunning;
}

// Returns all the error output since the start, not just the new part. err_ only grows, which
// CloseBox relies on when it compares counts.
std::string ExitRun::Errors()
{
    err_ += program_.readAllStandardError();
    return err_.toStdString();
}

// Waits until the question has gone, so that RunCell continues with the row's own window. A failed
// ASSERT leaves only this function; the caller learns of it through HasFatalFailure.
void CloseFlagQuestion(ExitRun &run)
{
    ASSERT_EQ(run.Ask("wait FOkDialog").toStdString(), "shown FOkDialog");
    ASSERT_TRUE(run.CloseBox("FOkDialog")) << run.Errors();
    ASSERT_EQ(run.Ask("gone FOkDialog").toStdString(), "gone FOkDialog");
}

void ResumeUntilDelivered(ExitRun &run)
{
    ASSERT_EQ(run.Ask("click sBitBtnMainOperation").toStdString(), "click sBitBtnMainOperation");
    ASSERT_EQ(run.Ask("tab sTabSheet10").toStdString(), "tab sTabSheet10");
    ASSERT_EQ(run.Ask("click sBitBtnRestart").toStdString(), "click sBitBtnRestart");
    ASSERT_EQ(run.Ask("wait FOkDialog").toStdString(), "shown FOkDialog");
    ASSERT_EQ(run.Ask("click sBitBtnOk").toStdString(), "click sBitBtnOk");
    ASSERT_EQ(run.Ask("wait FOperDone").toStdString(), "shown FOperDone") << run.Errors();
    // Allows 150 seconds before scaling, as this waits for the work itself and not just for a
    // window. The texts in the message are asked for only if the check fails.
    ASSERT_EQ(run.Ask("ready BitBtnStartEX", 150000).toStdString(), "ready BitBtnStartEX")
        << run.Ask("texts FOperDone").toStdString() << "\n"
        << run.Errors();
}

// Polls the program until BitBtnReady is enabled, pressing whichever button the current row needs.
// Returns the sum of the quantities shown: rows of 3 and 5 give 8. If the time runs out, a failure
// is recorded and the sum so far is returned.
int CarryEveryRow(ExitRun &run)
{
    int taken = 0;
    QElapsedTimer t;
    t.start();
    while (run.Ask("is BitBtnReady") != "enabled") {
        if (t.elapsed() > ScaledMs(120000)) {
            ADD_FAILURE() << "the rows never ended: " << run.Ask("windows").toStdString();
            break;
        }
        if (run.Ask("is sBitBtnAccept") == "enabled") {
            EXPECT_EQ(run.Ask("click sBitBtnAccept").toStdString(), "click sBitBtnAccept");
        } else if (run.Ask("is DBEditQ") == "enabled") {
            // The quantity is read before sBitBtnNext is pressed. An answer of "text 12" adds 12;
            // text that is not a whole number adds 0.
            const QString shown = run.Ask("text DBEditQ");
            EXPECT_TRUE(shown.startsWith("text ")) << shown.toStdString();
            taken += shown.mid(5).toInt();
            EXPECT_EQ(run.Ask("click sBitBtnNext").toStdString(), "click sBitBtnNext");
        } else {
            QThread::msleep(100);
        }
    }
    return taken;
}

// The bytes are returned undecoded, so a search for Cyrillic text must convert them first. A log
// that cannot be opened gives an empty string, just like an empty one. The folder must end with a
// slash, as the name is joined to it directly.
std::string ExchangeLog(const std::string &dataFolder)
{
    QFile file(QString::fromStdString(dataFolder + "History/wh.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

std::string ExchangeLogSince(const std::string &dataFolder, const std::string &before)
{
    const std::string all = ExchangeLog(dataFolder);
    // The longest end of `before` the file starts with: the head cut off went up to there.
    for (size_t cut = 0; cut < before.size(); ++cut) {
        // With `before` "abcdef" and a file of "defgh", the first match is at cut 3, where "def"
        // is left, and "gh" is returned. A log that merely grew matches at cut 0. With no overlap
        // the whole file counts as new.
        const size_t left = before.size() - cut;
        if (left <= all.size() && all.compare(0, left, before, cut, left) == 0)
            return all.substr(left);
    }
    return all;
}

// Counts without overlap: "aaaa" holds "aa" twice. `what` must not be empty, since the search
// moves on by its length.
int Occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

namespace
{
// The failures the running test has had so far.
int FailedParts()
{
    // Counts failed EXPECTs as well as fatal failures, and works only inside a running test. The
    // total is for the whole test, so a caller compares two counts to judge one step.
    const testing::TestResult *result = testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        n += result->GetTestPartResult(i).failed() ? 1 : 0;
    return n;
}
} // namespace

void ExitTableTest::RunRow(const ExitWindow &window)
{
    RunRow(window, EveryWayOut());
}

void ExitTableTest::RunRow(const ExitWindow &window, const std::vector<WayOut> &ways)
{
    for (WayOut way : ways) {
        // Lasts for one pass of the loop and adds the cell, such as "Пульт x SIGTERM", to each
        // failure reported in it.
        SCOPED_TRACE(std::string(window.label) + " x " + WayOutName(way));
        RunCell(window, way);
        // A failed EXPECT lets the remaining ways run; a fatal failure ends the row.
        if (HasFatalFailure())
            return;
    }
}

void ExitTableTest::RunCell(const ExitWindow &window, WayOut way)
{
    if (window.demoSite) {
        // Every cell starts from the demo's own state: its database and its simulator.
        db_.reset();
        // The old database object was released just above, so two of them never exist side by
        // side.
        db_ = std::make_unique<vexa3::test::PgTestDatabase>(Content());
        ASSERT_TRUE(db_->Ok()) << db_->Error();
        // An earlier cell's failure is that cell's: this one is judged on its own.
        const int before = FailedParts();
        const std::string ini = DemoIni();
        // DemoIni reports trouble as test failures, so the count before and after it is compared.
        // Two failures from earlier cells and still two now means that this preparation went well.
        ASSERT_EQ(FailedParts(), before) << "the demo's site could not be prepared";
        rig.WriteIni(ini);
    } else {
        if (window.tcpLink) {
            UseTcpLink();
            if (HasFatalFailure())
                return;
        }
        rig.WriteIni(Ini());
    }
    // Leftovers of the cell before (its log, its sealed key) stay; the file is new.
    ExitRun run;
    ASSERT_TRUE(run.Start(rig.Folder())) << run.Error;
    ASSERT_EQ(run.Ask("logon Администратор admin").toStdString(), "logon ok") << run.Errors();
    // A row without a button leaves just the main window open.
    if (window.button) {
        ASSERT_EQ(run.Ask("click sBitBtnWareHouseSetup").toStdString(), "click sBitBtnWareHouseSetup");
        ASSERT_EQ(run.Ask(QString("click ") + window.button).toStdString(), std::string("click ") + window.button);
        ASSERT_EQ(run.Ask(QString("wait ") + window.window).toStdString(), std::string("shown ") + window.window)
            << run.Ask("windows").toStdString() << "\n"
            << run.Errors();
    }
    if (window.act) {
        // An ASSERT inside the row's action returns only from that action, so its failure has to
        // be looked for here.
        window.act(run, *sim);
        if (HasFatalFailure())
            return;
    }

    // A modal window blocks the main window: "Выход" cannot be pressed and the close box
    // does nothing; the user closes the window by its own close box first.
    const bool userWay = way == WayOut::Exit || way == WayOut::CloseBox;
    if (userWay && window.modal) {
        if (way == WayOut::Exit)
            EXPECT_EQ(run.Ask("click sBitBtnClose").toStdString(), "blocked sBitBtnClose");
        else {
            // Passing true keeps CloseBox from waiting for a close event. The next line then gives
            // the program half a second in which it must not end.
            ASSERT_TRUE(run.CloseBox("Vexa3Main", true));
            EXPECT_FALSE(run.WaitEnd(500)) << "the main window closed under its modal window";
        }
        // The attempt on the main window must have left the modal window open.
        EXPECT_EQ(run.Ask(QString("wait ") + window.window).toStdString(), std::string("shown ") + window.window);
        ASSERT_TRUE(run.CloseBox(window.window)) << run.Errors();
        ASSERT_EQ(run.Ask(QString("gone ") + window.window).toStdString(), std::string("gone ") + window.window)
            << (run.Running() ? "running " : "ended ") << run.ExitCode() << " " << run.Ask("windows").toStdString()
            << "\n"
            << run.Errors();
    }
    // Signals and the loss of the display arrive with the window still open, modal or not. The
    // clock starts before the way out, so it also covers the wait inside CloseBox and the row's
    // `ending` step.
    QElapsedTimer ending;
    ending.start();
    switch (way) {
    case WayOut::Exit:
        EXPECT_EQ(run.Ask("click sBitBtnClose").toStdString(), "click sBitBtnClose");
        break;
    case WayOut::CloseBox:
        EXPECT_TRUE(run.CloseBox("Vexa3Main"));
        break;
    case WayOut::Term:
        run.Signal(SIGTERM);
        break;
    case WayOut::Hup:
        run.Signal(SIGHUP);
        break;
    case WayOut::Int:
        run.Signal(SIGINT);
        break;
    case WayOut::DisplayLost:
        run.KillDisplay();
        break;
    }
    // Runs after the way out but before the wait for the end, for rows that must change something
    // while the program is ending. Its time is not taken from the limit below.
    if (window.ending)
        window.ending(run);
    // A few seconds, on a loaded machine.
    const bool ended = run.WaitEnd(ScaledMs(15000));
    const qint64 endMs = ending.elapsed();
    // After the display is lost the windows are not asked for; in the other cells a program that
    // still answers lists them.
    ASSERT_TRUE(ended) << "the program still runs " << endMs << " ms after the way out; its windows: "
                       << (way == WayOut::DisplayLost ? std::string() : run.Ask("windows", 3000).toStdString())
                       << "\n"
                       << run.Errors();
    // A program killed by an unhandled signal would be reported as CrashExit, so in the signal
    // cells this shows that it ended by itself. The exit code is 1 for a lost display and 0 for
    // every other way.
    EXPECT_EQ(run.ExitStatus(), QProcess::NormalExit) << run.Errors();
    EXPECT_EQ(run.ExitCode(), way == WayOut::DisplayLost ? 1 : 0) << run.Errors();

    // The settings file is whole and holds what the close and the window saved.
    TFastIniFile file(rig.Folder() + "Vexa.ini");
    EXPECT_FALSE(file.LoadFailed());
    EXPECT_TRUE(file.SectionExists("CarThread"));
    EXPECT_TRUE(file.SectionExists("Vexa3Main"));
    EXPECT_TRUE(file.SectionExists("Setup"));
    // The raw text is searched because `saved` may be a heading with its line end, as
    // "[FormCheck]\r\n", or just the start of a key's line, as "RUnload=".
    const std::string text = rig.ReadIni();
    if (window.saved) {
        EXPECT_NE(text.find(window.saved), std::string::npos) << "the window's settings are not in the file";
    }
    for (const QString &name : QDir(QString::fromStdString(rig.Folder())).entryList(QDir::Files))
        EXPECT_FALSE(IsTempFileName(name.toStdString(), nullptr)) << "a write was left half done: " << name.toStdString();

    // Nothing moves once the program has gone.
    EXPECT_FALSE(sim->Carrier().moving);
    // The simulator belongs to the test and not to the program, so its state can still be read
    // here.
    EXPECT_FALSE(sim->Gripper().moving);
    EXPECT_FALSE(sim->Lift().moving);
    vexa3::test::ExpectNoOracleFlags(*sim);
    // The program has ended by now, so this step can use the simulator, the files and the
    // collected errors, but can get no answers from Ask.
    if (window.after)
        window.after(run);
}

} // namespace e2etest
