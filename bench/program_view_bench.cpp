// The CPU share of the whole program while the carrier moves on its live view. The program as it
// ships (every thread of it, by the kernel's counts in /proc/<pid>/task) runs under an X server
// of its own on a 1366 x 768 screen, its main window maximised, with the driver of its windows
// the way-out tests use, on a database of its own with the demo's content and on the demo's
// controller simulator over UDP on loopback at speed 1. The rack is the largest the settings
// allow: 200 rows x 50 places x 10 floors, 100,000 places, half of them holding a pallet; the
// live view shows the carrier's floor alone.
//
// The user logs on, initialises the warehouse with the view's own button (the machinery comes
// home: the carrier on the lift at floor 0), extends the lift's actuators on the manual control
// panel (the carrier leaves the lift only while they hold it), and opens the carrier's set-up
// window, which the program opens over the live view. The window stands where the settings
// file last saw it, at the right of the screen, so that the lift's end of the floor stays in
// sight beside it. Then rounds in turns: an idle one (the same windows, nothing moves), and a
// move the user asks for, a flag chosen and "Поехали к флагу" pressed, the carrier running
// 5.4 m from the lift to the third row's stop, and back in the next move. Each move is checked
// on the screen: the part of the floor's view that no window covers, read every 100 ms, shows
// the carrier in new places while it runs and ends with another picture than it began with.
// The simulator's oracle must flag nothing.
//
// Counters: move_core and idle_core (one core is 1.0), ratio (a move round over the idle round
// before it), each the median of the rounds with _min and _max; ui_move_core (the program's
// main thread while moving), xserver_move_core (the X server drawing what the program sends),
// move_s (a move's length), start_s (the program's start up to its window on the screen; the
// rounds of BM_ProgramStart time it beside the demo rack's),
// init_core and init_s (the initialisation: a cargo operation bringing the gripper, the carrier
// and the lift home, the live view alone on the screen; once, before the rounds),
// view_changes (how often the floor's view in sight showed a new picture during a move, read
// every 100 ms), idle_px (the most pixels an idle round changed there: none is expected). The X
// server's figure holds its share of the benchmark's own reads of the screen.
// The threads' shares while moving go to the error output.
//
//   source scripts/pg.sh; vexa3_pg_start build/pg
//   build/bench/bench_program_view_bench
//   build/bench/bench_program_view_bench --benchmark_filter=BM_ProgramStart   (the starts alone)
//   VEXA3_PROGRAM_VIEW_PICTURE=/tmp/screen.png build/bench/bench_program_view_bench   (also saves
//   the screen during the first move)

#include "exit_table.h"
#include "rounds.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLocale>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int Rows = 200, Places = 50, Floors = 10;
constexpr int RoundPairs = 5;
constexpr int IdleMs = 4000;
constexpr int SampleMs = 100; // how often the screen is read during a move
// The flags the moves go between, 5.4 m apart: the lift's (stop 0) and the third row's (stop 3),
// both on the lift's end of the floor that the set-up window leaves in sight. The demo loads its
// flags in stop order, so the carrier window names them FNFlag<stop>.
constexpr int LiftStopFlag = 0, RowFlag = 3;
constexpr int LiftFlagCm = 72, RowFlagCm = 616;
// Where the set-up window stood when the user last closed it: at the right of the screen.
constexpr int SetupLeft = 1366 - 1146, SetupTop = 78;

// ---- the kernel's counts ----

// CPU seconds a process or thread has used (user and system), from its stat file; -1 when gone.
double CpuSeconds(const std::string &statFile)
{
    std::ifstream in(statFile);
    std::string line;
    if (!std::getline(in, line))
        return -1;
    // The name in brackets may hold blanks; the fields after it are counted from field 3.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::atoll(f.c_str());
        if (i == 15)
            stime = std::atoll(f.c_str());
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double ProcessCpu(qint64 pid)
{
    return CpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

std::string ThreadName(qint64 pid, const std::string &tid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + tid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The time each thread of a process has run, by thread id: the scheduler's count in
// nanoseconds (/proc/<pid>/task/<tid>/schedstat), finer than the clock ticks of the stat files.
using ThreadTimes = std::map<std::string, double>;
ThreadTimes ThreadRun(qint64 pid)
{
    ThreadTimes run;
    const QString dir = QString("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in((dir + "/" + tid + "/schedstat").toStdString());
        long long ns = 0;
        if (in >> ns)
            run[tid.toStdString()] = double(ns) * 1e-9;
    }
    return run;
}

// A sample of a process: its threads' run times and the process's own count, which keeps
// the time of threads that have ended.
struct ProcessSample {
    ThreadTimes threads;
    double total = 0;
    static ProcessSample Of(qint64 pid) { return {ThreadRun(pid), ProcessCpu(pid)}; }
};

// CPU seconds the process used between two samples: by its threads while they all lived on
// (a new one counts whole), else by the process's own count.
double Used(const ProcessSample &from, const ProcessSample &to)
{
    double sum = 0;
    for (const auto &[tid, run] : from.threads) {
        const auto later = to.threads.find(tid);
        if (later == to.threads.end())
            return to.total - from.total;
        sum += later->second - run;
    }
    for (const auto &[tid, run] : to.threads)
        if (!from.threads.count(tid))
            sum += run;
    return sum;
}

// ---- the site ----

// The end-to-end tests' site, made outside a test: the database, the demo's simulator at
// speed 1 and the settings file of the large rack.
class ProgramSite : public e2etest::ProgramTest
{
public:
    void TestBody() override {}

    // The large rack, or (large false) the demo's own.
    bool Prepare(std::string &why, bool large = true)
    {
        SetUp();
        if (IsSkipped() || HasFailure()) {
            why = "no test database (start one: source scripts/pg.sh; vexa3_pg_start build/pg)";
            return false;
        }
        std::string ini = DemoIni(1);
        if (HasFailure() || ini.empty()) {
            why = "the demo's site could not be prepared";
            return false;
        }
        if (!large) {
            rig.WriteIni(ini);
            return !HasFailure();
        }
        const std::string size =
            "Size=" + std::to_string(Rows) + "," + std::to_string(Places) + "," + std::to_string(Floors);
        const std::string demoSize = "Size=12,10,3", demoLayout = "[Visual]\r\nType=2";
        if (ini.find(demoSize) == std::string::npos || ini.find(demoLayout) == std::string::npos) {
            why = "the demo's settings have no rack size or live view layout where expected";
            return false;
        }
        ini.replace(ini.find(demoSize), demoSize.size(), size);
        ini.replace(ini.find(demoLayout), demoLayout.size(), "[Visual]\r\nType=1");
        // The demo's rows give way to the large rack's, which keep the demo's pallets in their
        // places and put one on every other place around them.
        ini = std::regex_replace(ini, std::regex("\\[Row[0-9]+_[0-9]+\\]\r\nCargo=[^\r\n]*\r\n"), "");
        const std::map<std::tuple<int, int, int>, int> demo = {
            {{0, 2, 0}, 1}, {{0, 5, 2}, 55}, {{1, 3, 0}, 2}, {{1, 3, 5}, 56}, {{2, 8, 8}, 57}};
        std::string rows;
        int number = 1000;
        for (int z = 0; z < Floors; ++z)
            for (int x = 0; x < Rows; ++x) {
                rows += "[Row" + std::to_string(z) + "_" + std::to_string(x) + "]\nCargo=";
                for (int y = 0; y < Places; ++y) {
                    const auto d = demo.find({z, x, y});
                    const bool inDemoRack = z < 3 && x < 12 && y < 10;
                    const int cargo = d != demo.end()                       ? d->second
                                      : !inDemoRack && (x + y + z) % 2 == 0 ? number++
                                                                            : 0;
                    rows += (y ? "," : "") + std::to_string(cargo);
                }
                rows += "\n";
            }
        ini += rows;
        ini += "[NositelSetup]\nLeft=" + std::to_string(SetupLeft) + "\nTop=" + std::to_string(SetupTop) +
               "\nWidth=1146\nHeight=612\n";
        rig.WriteIni(ini);
        if (HasFailure()) {
            why = "the settings file could not be written";
            return false;
        }
        return true;
    }

    void Finish() { TearDown(); }

    ctlsim::ControllerSim &Sim() { return *sim; }
    std::string Folder() const { return rig.Folder(); }
};

// ---- the rounds ----

struct Share {
    double core = 0, ui = 0, xserver = 0, seconds = 0;
    std::map<std::string, double> threads; // CPU seconds by thread: its name and id
};

class LiveViewRun
{
public:
    LiveViewRun(e2etest::ExitRun &run, ctlsim::ControllerSim &sim) : run_(run), sim_(sim) {}

    std::string why;

    // Serves this process's events (the program's output is read) for ms, or until the
    // condition holds; false when it never did.
    bool Serve(int ms, const std::function<bool()> &until = {})
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (until && until())
                return true;
            QCoreApplication::processEvents();
            run_.Errors();
            QThread::msleep(10);
        }
        return !until || until();
    }

    bool Expect(const QString &command, const QString &reply, int timeoutMs = 20000)
    {
        const QString got = run_.Ask(command, timeoutMs);
        if (got == reply)
            return true;
        why = (command + ": " + got + " (" + run_.Ask("windows", 3000) + ")").toStdString();
        return false;
    }

    bool AtRest() const { return !sim_.Carrier().moving && !sim_.Gripper().moving && !sim_.Lift().moving; }

    // The user logs on and initialises the warehouse from the view's button; the machinery
    // comes home. `init` holds the shares over the initialisation, a cargo operation that moves
    // the gripper, the carrier and the lift with nothing but the main window on the screen.
    bool LogOnAndInitialise(Share &init)
    {
        if (!Expect("logon Администратор admin", "logon ok"))
            return false;
        if (!run_.Maximise("Vexa3Main")) {
            why = "the main window could not be maximised";
            return false;
        }
        if (!Expect("is PanelWareHouse", "enabled"))
            return false;
        bool home = false;
        const bool asked = Measure(init, [&] {
            if (!Expect("click sSpeedButtonWareHouseInit", "click sSpeedButtonWareHouseInit"))
                return false;
            QElapsedTimer t;
            t.start();
            while (!home && t.elapsed() < 120000 && run_.Running()) {
                // With confirmations on, the program may ask first.
                if (run_.Ask("windows").contains("FOkDialog") &&
                    !Expect("click sBitBtnOk", "click sBitBtnOk"))
                    return false;
                Serve(100);
                const ctlsim::CarrierView c = sim_.Carrier();
                const ctlsim::LiftView l = sim_.Lift();
                home = AtRest() && c.onLift && l.floor == 0 && l.docked && sim_.Gripper().home &&
                       run_.Ask("is ImageInitDone") == "enabled" &&
                       run_.Ask("is ImageOperationNone") == "enabled";
            }
            return true;
        });
        if (asked && !home)
            why =
                "the initialisation did not bring the machinery home: " + run_.Ask("windows").toStdString() +
                "\n" + run_.Errors();
        return asked && home;
    }

    // The carrier leaves the lift only while the lift's actuators hold it at the floor: the user
    // extends them on the manual control panel and closes it.
    bool ExtendActuators()
    {
        if (!Expect("click sBitBtnWareHouseSetup", "click sBitBtnWareHouseSetup") ||
            !Expect("click sBitBtnPult", "click sBitBtnPult") || !Expect("wait FormPult", "shown FormPult") ||
            !Expect("click ButtonIUnderstand", "click ButtonIUnderstand") ||
            !Expect("tab TabSheetLift", "tab TabSheetLift") ||
            !Expect("click sButtonActuatorsOut", "click sButtonActuatorsOut"))
            return false;
        if (!Serve(20000, [&] { return sim_.Lift().actuatorsOut && !sim_.Lift().moving; })) {
            why = "the lift's actuators did not come out: " + run_.Ask("texts FormPult").toStdString();
            return false;
        }
        return Expect("click Button1", "click Button1") && Expect("gone FormPult", "gone FormPult");
    }

    // The carrier's set-up window over the live view, and where the floor is seen beside it.
    bool OpenCarrierWindow()
    {
        if (!Expect("click sBitBtnWareHouseSetup", "click sBitBtnWareHouseSetup") ||
            !Expect("click sBitBtnNositel", "click sBitBtnNositel") ||
            !Expect("wait NositelSetup", "shown NositelSetup"))
            return false;
        // The live view is what the main window shows behind it.
        if (!Expect("is PanelWareHouse", "blocked"))
            return false;
        if (!run_.Ask("winid NositelSetup").startsWith("winid ")) {
            why = "the set-up window never came on the screen";
            return false;
        }
        for (int stop : {LiftStopFlag, RowFlag})
            if (!Expect("text " + Flag(stop) + "/LabelStopX", QString("text %1").arg(stop))) {
                why = "the carrier window's flag " + Flag(stop).toStdString() + " is not the stop's: " + why;
                return false;
            }
        const QRect floor = Where("FrameFloor_1"), window = Where("NositelSetup");
        clear_ = ClearPart(floor, window);
        if (clear_.width() < 40 || clear_.height() < 40) {
            why = "the set-up window leaves too little of the floor in sight: floor " + Text(floor) +
                  ", window " + Text(window);
            return false;
        }
        return true;
    }

    // An idle round: the same windows, nothing moving.
    bool Idle(Share &share, int &changedPx)
    {
        if (!AtRest()) {
            why = "something moves in an idle round";
            return false;
        }
        const std::vector<uint32_t> before = run_.ScreenPixels(clear_);
        Measure(share, [&] {
            Serve(IdleMs);
            return true;
        });
        changedPx = Changed(before, run_.ScreenPixels(clear_));
        if (!AtRest()) {
            why = "something moved in an idle round";
            return false;
        }
        return true;
    }

    // The user chooses the flag and sends the carrier there. The move is seen on the screen: the
    // part of the floor no window covers, read every SampleMs while the carrier runs, shows a new
    // picture at least twice (the carrier drawn at three places or more), and at the end another
    // one than at the start. `changes` counts the new pictures.
    bool Move(int stop, Share &share, int &changes, const char *picture)
    {
        if (!Expect("click " + Flag(stop) + "/LabelName", "click " + Flag(stop) + "/LabelName") ||
            !Expect("ready BitBtnGo", "ready BitBtnGo"))
            return false;
        const double from = sim_.Carrier().positionCm;
        const std::vector<uint32_t> start = run_.ScreenPixels(clear_);
        std::vector<uint32_t> last = start;
        changes = 0;
        QElapsedTimer sampled;
        const bool moved = Measure(share, [&] {
            if (!Expect("click BitBtnGo", "click BitBtnGo"))
                return false;
            if (!Serve(5000, [&] { return sim_.Carrier().moving; })) {
                why = "the carrier did not start: " + run_.Ask("texts NositelSetup").toStdString();
                return false;
            }
            sampled.start();
            const bool stopped = Serve(60000, [&] {
                if (sampled.elapsed() >= SampleMs) {
                    sampled.restart();
                    std::vector<uint32_t> now = run_.ScreenPixels(clear_);
                    changes += Changed(last, now) > 0;
                    last = std::move(now);
                    if (picture && std::abs(sim_.Carrier().positionCm - from) >= 250) {
                        SavePicture(picture);
                        picture = nullptr;
                    }
                }
                return !sim_.Carrier().moving;
            });
            if (!stopped)
                why = "the carrier never stopped";
            return stopped;
        });
        if (!moved)
            return false;
        // Where the demo's settings put the flag: its rangefinder reading lies 36 cm short of it.
        const double to = sim_.Carrier().positionCm,
                     wanted = (stop == LiftStopFlag ? LiftFlagCm : RowFlagCm) - 36;
        if (std::abs(to - wanted) > 25) {
            why = "the carrier stopped at " + std::to_string(to) + " cm, not at its flag's " +
                  std::to_string(wanted);
            return false;
        }
        // The last position reaches the view at the program's next look at the carrier.
        Serve(1000);
        const std::vector<uint32_t> end = run_.ScreenPixels(clear_);
        changes += Changed(last, end) > 0;
        if (changes < 2 || Changed(start, end) == 0) {
            why = "the move did not show on the live view beside the set-up window (" +
                  std::to_string(changes) + " new pictures in " + Text(clear_) + ")";
            return false;
        }
        return true;
    }

private:
    static std::string Text(const QRect &r)
    {
        return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) +
               "+" + std::to_string(r.y());
    }

    static QString Flag(int stop) { return QString("FNFlag%1").arg(stop); }

    QRect Where(const QString &name)
    {
        const QStringList w = run_.Ask("where " + name).split(' ');
        return w.size() == 5 && w[0] == "where"
                   ? QRect(w[1].toInt(), w[2].toInt(), w[3].toInt(), w[4].toInt())
                   : QRect();
    }

    // The largest part of `floor` beside `cover` (left, right, above or below it).
    static QRect ClearPart(const QRect &floor, const QRect &cover)
    {
        if (!floor.intersects(cover))
            return floor;
        const QRect parts[] = {
            QRect(QPoint(floor.left(), floor.top()), QPoint(cover.left() - 1, floor.bottom())),
            QRect(QPoint(cover.right() + 1, floor.top()), QPoint(floor.right(), floor.bottom())),
            QRect(QPoint(floor.left(), floor.top()), QPoint(floor.right(), cover.top() - 1)),
            QRect(QPoint(floor.left(), cover.bottom() + 1), QPoint(floor.right(), floor.bottom())),
        };
        QRect best;
        for (const QRect &p : parts)
            if (p.isValid() && (p & floor).width() * (p & floor).height() > best.width() * best.height())
                best = p & floor;
        return best;
    }

    static int Changed(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
    {
        if (a.size() != b.size() || a.empty())
            return 0;
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += a[i] != b[i];
        return n;
    }

    void SavePicture(const char *file)
    {
        const QRect screen(0, 0, 1366, 768);
        std::vector<uint32_t> px = run_.ScreenPixels(screen);
        if (px.empty())
            return;
        QImage image(reinterpret_cast<const uchar *>(px.data()), screen.width(), screen.height(),
                     QImage::Format_RGB32);
        image.copy().save(QString::fromLocal8Bit(file));
    }

    // CPU shares over what `body` does: the program's, its main thread's, the X server's.
    bool Measure(Share &share, const std::function<bool()> &body)
    {
        const qint64 pid = run_.ProgramProcessId(), xpid = run_.DisplayProcessId();
        const std::string main = std::to_string(pid);
        const ProcessSample program0 = ProcessSample::Of(pid), x0 = ProcessSample::Of(xpid);
        QElapsedTimer wall;
        wall.start();
        const bool ok = body();
        const double seconds = double(wall.nsecsElapsed()) * 1e-9;
        const ProcessSample program1 = ProcessSample::Of(pid), x1 = ProcessSample::Of(xpid);
        share.seconds = seconds;
        share.core = Used(program0, program1) / seconds;
        share.xserver = Used(x0, x1) / seconds;
        const auto ui0 = program0.threads.find(main), ui1 = program1.threads.find(main);
        if (ui0 != program0.threads.end() && ui1 != program1.threads.end())
            share.ui = (ui1->second - ui0->second) / seconds;
        for (const auto &[tid, run] : program1.threads) {
            const auto before = program0.threads.find(tid);
            share.threads[ThreadName(pid, tid) + (tid == main ? " (main) " : " ") + tid] +=
                run - (before != program0.threads.end() ? before->second : 0);
        }
        return ok;
    }

    e2etest::ExitRun &run_;
    ctlsim::ControllerSim &sim_;
    QRect clear_; // the part of the floor's view no window covers
};

void BM_ProgramLiveView(benchmark::State &state)
{
    ProgramSite site;
    std::string why;
    if (!site.Prepare(why)) {
        state.SkipWithError(why.c_str());
        site.Finish();
        return;
    }
    std::vector<double> moves, idles, ratios, ui, xserver, seconds;
    std::map<std::string, double> threads; // CPU seconds while moving, by thread
    std::vector<double> changes;           // new pictures in sight a move
    int idleChanged = 0;
    double startSeconds = 0;
    Share init;
    for (auto _ : state) {
        e2etest::ExitRun run;
        LiveViewRun live(run, site.Sim());
        QElapsedTimer start;
        start.start();
        bool ok = run.Start(site.Folder());
        startSeconds = double(start.elapsed()) / 1000.0;
        if (!ok)
            live.why = run.Error;
        ok = ok && live.LogOnAndInitialise(init) && live.ExtendActuators() && live.OpenCarrierWindow();
        const char *picture = std::getenv("VEXA3_PROGRAM_VIEW_PICTURE");
        for (int round = 0; ok && round < RoundPairs; ++round) {
            Share idle, move;
            int changed = 0, pictures = 0;
            ok = live.Idle(idle, changed) && live.Move(round % 2 == 0 ? RowFlag : LiftStopFlag, move,
                                                       pictures, round == 0 ? picture : nullptr);
            if (!ok)
                break;
            idles.push_back(idle.core);
            moves.push_back(move.core);
            ratios.push_back(move.core / std::max(idle.core, 1e-3));
            ui.push_back(move.ui);
            xserver.push_back(move.xserver);
            seconds.push_back(move.seconds);
            changes.push_back(pictures);
            idleChanged = std::max(idleChanged, changed);
            for (const auto &[name, cpu] : move.threads)
                threads[name] += cpu;
        }
        if (!site.Sim().Violations().empty()) {
            const ctlsim::Violation &v = site.Sim().Violations().front();
            live.why =
                "the simulator's oracle flagged: " + v.kind + " " + v.detail + (ok ? "" : "; " + live.why);
            ok = false;
        }
        if (!ok) {
            state.SkipWithError(live.why.c_str());
            break;
        }
    }
    // The oracle was judged above; the fixture's own check would only say it again.
    site.Sim().ClearViolations();
    site.Finish();
    if (moves.empty())
        return;
    PutRatio(state, "move_core", moves);
    PutRatio(state, "idle_core", idles);
    PutRatio(state, "ratio", ratios);
    state.counters["ui_move_core"] = Median(ui);
    state.counters["xserver_move_core"] = Median(xserver);
    state.counters["move_s"] = Median(seconds);
    state.counters["start_s"] = startSeconds;
    state.counters["init_core"] = init.core;
    state.counters["init_s"] = init.seconds;
    state.counters["view_changes"] = Median(changes);
    state.counters["idle_px"] = idleChanged;
    state.counters["places"] = Rows * Places * Floors;
    double moving = 0;
    for (double s : seconds)
        moving += s;
    std::vector<std::pair<double, std::string>> byCpu;
    for (const auto &[name, cpu] : threads)
        byCpu.push_back({cpu, name});
    std::sort(byCpu.rbegin(), byCpu.rend());
    std::fprintf(stderr, "threads while moving (core share over %.1f s of moves):\n", moving);
    for (const auto &[cpu, name] : byCpu)
        if (cpu / moving >= 0.0005)
            std::fprintf(stderr, "  %-24s %.3f\n", name.c_str(), cpu / moving);
}
BENCHMARK(BM_ProgramLiveView)->Iterations(1)->Unit(benchmark::kSecond);

// The program's start up to its window on the screen, in rounds: each round starts the
// program on the demo's rack and then on the large rack, half full, each on a database and
// settings file of its own. The first round is each database's first start, which makes the
// cargo table. Each start has an X server with its window manager of its own, started before
// the program as a workstation's is there before it: start_s is the large rack's program from
// its launch to its window on the screen, demo_start_s the demo's and ratio the one over the
// other in the same round, each the median of the rounds with _min and _max (the worst round);
// screen_s is the screen's own start and whole_s the large rack's with it. Every round goes to
// the error output as well.
void BM_ProgramStart(benchmark::State &state)
{
    ProgramSite demo, large;
    std::string why;
    if (!demo.Prepare(why, false) || !large.Prepare(why, true)) {
        state.SkipWithError(why.c_str());
        demo.Finish();
        large.Finish();
        return;
    }
    const auto startOn = [&state](ProgramSite &site, double &seconds, double &screen) {
        e2etest::ExitRun run;
        QElapsedTimer start;
        start.start();
        if (!run.Start(site.Folder())) {
            state.SkipWithError(run.Error.c_str());
            return false;
        }
        screen = double(run.ScreenMs) / 1000.0;
        seconds = double(start.elapsed()) / 1000.0 - screen;
        return true;
    };
    std::vector<double> demoStarts, largeStarts, ratios, screens, wholes;
    for (auto _ : state) {
        double d = 0, l = 0, ds = 0, ls = 0;
        if (!startOn(demo, d, ds) || !startOn(large, l, ls))
            break;
        demoStarts.push_back(d);
        largeStarts.push_back(l);
        ratios.push_back(l / d);
        screens.push_back(ds);
        screens.push_back(ls);
        wholes.push_back(l + ls);
        std::fprintf(stderr,
                     "round %zu: demo rack %.3f s, %d places %.3f s, ratio %.2f (screens %.3f s and %.3f s)\n",
                     ratios.size(), d, Rows * Places * Floors, l, l / d, ds, ls);
    }
    for (ProgramSite *site : {&demo, &large}) {
        site->Sim().ClearViolations();
        site->Finish();
    }
    PutRatio(state, "start_s", largeStarts);
    PutRatio(state, "demo_start_s", demoStarts);
    PutRatio(state, "ratio", ratios);
    PutRatio(state, "screen_s", screens);
    PutRatio(state, "whole_s", wholes);
    state.counters["places"] = Rows * Places * Floors;
}
BENCHMARK(BM_ProgramStart)->Iterations(5)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // The fixture's site comes from the repository's scripts.
    if (qEnvironmentVariableIsEmpty("VEXA3_SOURCE_DIR"))
        qputenv("VEXA3_SOURCE_DIR", VEXA3_SOURCE_DIR);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
