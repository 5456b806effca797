// Cost of one history snapshot: WriteSnapshot of a 12x10x3 warehouse with a
// 1 MB exchange log and of large racks, beside copies of the same bytes (the
// snapshot file's content) into the same folder: as durable as the snapshot
// (temporary file, fsync, rename, folder fsync), flushed only, and plain.
// BM_SnapshotWait is what the control thread waits for at a take or a put: two cargo
// changes back to back (the gripper and the place), each made just before its call and
// each a synchronised call through the program's own hand-off into the UI thread that runs
// the planner's handler, from one control thread that lives as long as the run (a thread
// made for every take would time its own first steps); the time of an iteration is the
// longer of the two waits (first_ms and second_ms give both, median_ms and worst_ms of all
// waits), the database left out (no connection). BM_SnapshotWaitDb is the same with the
// rows of wms.cargo on the private server of scripts/pg.sh (VEXA3_TEST_PG* set), a row for
// every place. BM_SyncCall is their floor: the same two calls with an empty handler.
// BM_SnapshotWaitDbAway is the wait at a take while the database cannot be reached (its
// connection broke and every try to open it again gets no answer), beside the same take
// without a database, in turns in one run: the ratio of the control thread's waits.
// BM_SnapshotRounds takes the model's snapshots as the program does (WriteHistory) and
// durable copies of their bytes in turns, in five rounds.
// BM_SnapshotWaitRounds puts the waits at a take beside the empty handler's in the same run:
// five rounds, each 30 takes and 30 pairs of empty calls in turns through the same control
// thread; per round the worst wait of the takes over the worst of the empty calls (the
// scheduler's share of a worst wait moves both alike), and the medians; own_worst_ratio is
// the same for the waits less the time their two threads stood ready in the run queue, and
// queued_worst_ms the longest such time of one call.
// BM_TakeSnapshot and BM_SnapshotBytes time the copy of the model and the making of the
// file's bytes alone.

#include "base/data_folder.h"
#include "base/serial_log.h"
#include "../tests/support/process_threads.h"
#include "control/car_thread.h"
#include "control/thread_events.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "model/warehouse_history.h"
#include "operations/cargo_host.h"
#include "operations/cargo_planner.h"
#include "operations/db_connection.h"
#include "operations/db_helpers.h"
#include "operations/db_records.h"
#include "rounds.h"
#include "test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// About 1 MB of exchange-log lines as the link writes them (CP1251 on disk).
std::string LogBytes(size_t target)
{
    std::string out;
    int i = 0;
    while (out.size() < target) {
        char line[128];
        int n = std::snprintf(
            line, sizeof line,
            "\r\n%02d:%02d:%02d:%03d:  CMD>&3:STATE:X:%02x%*s;ANS>*3:LIFT:STATE=S10E00F1I1A7AO00:aa",
            (i / 3600000) % 24, (i / 60000) % 60, (i / 1000) % 60, i % 1000, i & 0xFF, 12, "");
        out.append(line, static_cast<size_t>(n));
        ++i;
    }
    return out;
}

void AppendBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Rig {
    QTemporaryDir tmp{QDir::tempPath() + "/vexa3-bench-XXXXXX"};
    std::string folder = tmp.path().toStdString() + "/";
    SETUP_PARAMS setup;
    WAREHOUSE wh{&setup};
    WAREHOUSE_HISTORY snap;
    SERIAL_LOG log{folder + "History/wh.log"};
    history::WRITE_CONTEXT context;
    int second = 0;

    Rig(int sx, int sy, int sz)
    {
        QDir().mkpath(QString::fromStdString(folder + "History"));
        wh.Build(sx, sy, sz);
        std::mt19937 rng(3);
        int number = 1;
        for (int i = 0; i < wh.PlaceCount(); ++i)
            if (rng() % 2)
                wh.GetPlaceByIndex(i)->SetCargo(number++, static_cast<int>(rng() % 1000));
        log.SetActive(true);
        context.DataFolder = folder;
        context.Log = &log;
        // A new second for every snapshot, so each one is a fresh file name.
        context.Clock = [this] {
            LocalTime t;
            t.year = 2026;
            t.month = 1;
            t.day = 1 + second / 86400 % 28;
            t.hour = second / 3600 % 24;
            t.minute = second / 60 % 60;
            t.second = second % 60;
            return t;
        };
    }

    history::WRITE_RESULT Write()
    {
        ++second;
        return history::WriteSnapshot(wh, snap, context, "Положить", WHPOS(0, 0, 0), 1, 1, false);
    }
};

void RunSnapshot(benchmark::State &state, int sx, int sy, int sz, size_t logSize)
{
    Rig rig(sx, sy, sz);
    const std::string log = LogBytes(logSize);
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!log.empty())
            AppendBytes(rig.log.GetFileName(), log);
        state.ResumeTiming();
        history::WRITE_RESULT r = rig.Write();
        state.PauseTiming();
        if (!r.Written) {
            state.SkipWithError(r.Error.c_str());
            break;
        }
        bytes = fs::file_size(r.Path);
        fs::remove(r.Path);
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// A host that shows nothing.
struct QuietHost : TCargoHost {
    QWidget *DialogOwner() override { return nullptr; }
    void ShowWarehouseView() override {}
    void SetMainOperationText(const std::string &) override {}
    void SetOperationText(const std::string &) override {}
    void SetWarehouseStateText(const std::string &) override {}
    void SetSelection(const WHPOS &) override {}
    void RedrawRequested() override {}
    void StopOrderQueue() override {}
    void OperationEnded(bool) override {}
    void RegisterVideoEvent(bool, int) override {}
    std::string UserName() override { return "bench"; }
};

// The control thread: one thread for the whole run, as the program has it, that makes two
// synchronised calls into this one, back to back, through the program's hand-off, each time
// it is asked; `handler` runs in this thread with the call's number. The waits in ms.
class CONTROL_THREAD
{
public:
    explicit CONTROL_THREAD(TQtThreadSync &sync) : sync_(sync), uiTid_(::gettid()), thread_([this] { Run(); }) {}
    ~CONTROL_THREAD()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            quit_ = true;
        }
        signal_.notify_all();
        thread_.join();
    }
    CONTROL_THREAD(const CONTROL_THREAD &) = delete;
    CONTROL_THREAD &operator=(const CONTROL_THREAD &) = delete;

    std::pair<double, double> TwoCalls(const std::function<void(int)> &handler)
    {
        // The devices move between one take and the next: the UI thread idles in its loop
        // when the control thread calls, as it does in the program.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QEventLoop loop;
        {
            std::lock_guard<std::mutex> hold(lock_);
            handler_ = &handler;
            loop_ = &loop;
            ++asked_;
        }
        signal_.notify_all();
        loop.exec();
        std::unique_lock<std::mutex> hold(lock_);
        signal_.wait(hold, [this] { return done_ == asked_; });
        return {waits_[0], waits_[1]};
    }
    // Of the last two waits, the time the control thread and the UI thread stood ready in the
    // run queue while the call went on (ms): the scheduler's share of the wait.
    std::pair<double, double> LastQueued()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return {queued_[0], queued_[1]};
    }

private:
    void Run()
    {
        using Clock = std::chrono::steady_clock;
        RunAtMachinePriority(); // as the program's control thread runs
        const int tid = ::gettid();
        auto queued = [&] { return QueuedNsOf(tid) + QueuedNsOf(uiTid_); };
        for (std::uint64_t taken = 0;;) {
            const std::function<void(int)> *handler;
            QEventLoop *loop;
            {
                std::unique_lock<std::mutex> hold(lock_);
                signal_.wait(hold, [&] { return quit_ || asked_ != taken; });
                if (quit_)
                    return;
                taken = asked_;
                handler = handler_;
                loop = loop_;
            }
            double waits[2] = {0, 0}, inQueue[2] = {0, 0};
            for (int n = 0; n < 2; ++n) {
                const long long q0 = queued();
                const auto t0 = Clock::now();
                sync_.Call([handler, n] { (*handler)(n); }, [] {});
                waits[n] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                inQueue[n] = double(queued() - q0) / 1e6;
            }
            QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection);
            {
                std::lock_guard<std::mutex> hold(lock_);
                waits_[0] = waits[0];
                waits_[1] = waits[1];
                queued_[0] = inQueue[0];
                queued_[1] = inQueue[1];
                done_ = taken;
            }
            signal_.notify_all();
        }
    }

    TQtThreadSync &sync_;
    std::mutex lock_;
    std::condition_variable signal_;
    const std::function<void(int)> *handler_ = nullptr;
    QEventLoop *loop_ = nullptr;
    std::uint64_t asked_ = 0, done_ = 0;
    double waits_[2] = {0, 0}, queued_[2] = {0, 0};
    bool quit_ = false;
    int uiTid_;
    std::thread thread_; // last: it starts once the rest is there
};

// The program's data folder and its own exchange log in the rig's folder, as the program
// has them while it runs; both are given back at the end of the scope.
struct AsTheProgram {
    std::string savedFolder = DataFolder;
    std::unique_ptr<SERIAL_LOG> programLog;

    explicit AsTheProgram(const std::string &folder)
        : programLog(std::make_unique<SERIAL_LOG>(folder + "History/program.log"))
    {
        DataFolder = folder;
        programLog->SetActive(true);
        std::swap(SerialLog, programLog);
    }
    ~AsTheProgram()
    {
        std::swap(SerialLog, programLog);
        DataFolder = savedFolder;
    }
    AsTheProgram(const AsTheProgram &) = delete;
    AsTheProgram &operator=(const AsTheProgram &) = delete;
};

// A take as the control thread makes it, through `events`: the pallet `number` reaches the
// gripper, then leaves `place`, each change made just before its call, after `log` was added
// to the exchange log. The two waits; `handler` gets each call's number and its handler's own
// time.
std::pair<double, double> Take(CONTROL_THREAD &control, Rig &rig, PALETA *place, int number,
                               CAR_THREAD_EVENTS &events, const std::string &log,
                               const std::function<void(int n, double ms)> &handler)
{
    if (!log.empty())
        AppendBytes(SerialLog->GetFileName(), log);
    return control.TwoCalls([&](int n) {
        if (n == 0)
            rig.wh.Gripper.SetCargo(number, 100);
        else
            place->SetCargo(0, 0);
        const auto h0 = std::chrono::steady_clock::now();
        events.OnCargoChanged(n == 0 ? &rig.wh.Gripper : place, CARGO_OPERATION());
        handler(n, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - h0).count());
    });
}

// The end of the take's operation: the files are on disk; then gone again, so the folder stays
// small (the day's folder stays, as it does in a running program), and the pallet back.
void EndTake(TCargoPlanner &planner, Rig &rig, PALETA *place, int number)
{
    planner.FlushHistory();
    place->SetCargo(number, 100);
    rig.wh.Gripper.SetCargo(0, 0);
    std::vector<fs::path> written;
    for (const auto &e : fs::recursive_directory_iterator(rig.folder + "History"))
        if (e.is_regular_file() && e.path().extension() == ".his")
            written.push_back(e.path());
    for (const fs::path &f : written)
        fs::remove(f);
}

void PutWaits(benchmark::State &state, std::vector<double> &waits)
{
    std::sort(waits.begin(), waits.end());
    state.counters["median_ms"] = Median(waits);
    state.counters["worst_ms"] = waits.empty() ? 0 : waits.back();
}

// The private server of scripts/pg.sh (VEXA3_TEST_PG* set), on a database of the
// benchmark's own; its wms.cargo holds a row for every place of the rack, indexed as the
// program creates it.
std::unique_ptr<TPgDatabase> CargoDatabase(int sx, int sy, int sz, std::string &error)
{
    DbConnectParams p = TestServerParams();
    auto admin = std::make_unique<TPgDatabase>();
    admin->SetParams(p);
    if (!admin->Open()) {
        error = "no server (VEXA3_TEST_PG*): " + admin->LastFailure().Message;
        return nullptr;
    }
    DbResult found;
    admin->Exec("SELECT 1 FROM pg_database WHERE datname='vexa3_bench_wait'", {}, found);
    if (found.Rows() == 0 && !admin->Exec("CREATE DATABASE vexa3_bench_wait")) {
        error = admin->LastFailure().Message;
        return nullptr;
    }
    p.DatabaseName = "vexa3_bench_wait";
    auto db = std::make_unique<TPgDatabase>();
    db->SetParams(p);
    const std::string rows = "INSERT INTO wms.cargo SELECT i, i / " + std::to_string(sy) + " % " +
                             std::to_string(sx) + ", i % " + std::to_string(sy) + ", i / " +
                             std::to_string(sx * sy) + ", 0, 0, Now() FROM generate_series(0, " +
                             std::to_string(sx * sy * sz - 1) + ") AS i";
    if (!db->Open() || !db->Exec("DROP SCHEMA IF EXISTS wms CASCADE") || !db->Exec("CREATE SCHEMA wms") ||
        !db->Exec(CreateCargoTableSql) || !db->Exec(CreateCargoIndexSql) || !db->Exec(rows) ||
        !db->Exec("ANALYZE wms.cargo")) {
        error = db->LastFailure().Message;
        return nullptr;
    }
    return db;
}

// A take's surroundings as the program has them: the model in its folder, the program's data
// folder and exchange log there, the bytes each take adds to that log, and the control thread.
struct TakeRig {
    Rig rig;
    const std::string log;
    const AsTheProgram program;
    QuietHost host;
    UNPACKER unpacker;
    TQtThreadSync sync;
    CONTROL_THREAD control{sync};
    PALETA *place = nullptr;

    TakeRig(int sx, int sy, int sz, size_t logSize) : rig(sx, sy, sz), log(LogBytes(logSize)), program(rig.folder) {}

    TCargoPlanner::Context PlannerContext(TPgDatabase *db) { return {&rig.wh, &rig.setup, &unpacker, {db, nullptr}}; }

    // Once the planners are bound: a take is never the control thread's first call (the step has
    // shown its status and the devices their moves through the same hand-off before it), and the
    // program's first snapshot, of every place, is taken when the warehouse is loaded.
    void Ready()
    {
        control.TwoCalls([](int) {});
        rig.wh.WriteHistory("Загрузка", WHPOS(), 0, 0, true);
        place = rig.wh.GetPlaceByIndex(0);
    }
};

// The cargo database when the case asks for one (else null); false, the case skipped, when it
// asks for one that cannot be made.
bool CargoDatabaseIfAsked(benchmark::State &state, bool withDb, int sx, int sy, int sz,
                          std::unique_ptr<TPgDatabase> &db)
{
    if (!withDb)
        return true;
    std::string error;
    db = CargoDatabase(sx, sy, sz, error);
    if (!db)
        state.SkipWithError(error.c_str());
    return db != nullptr;
}

// The UI thread goes on with its loop until the rows of wms.cargo went to the server and their
// answers came back; false, the case skipped, when none came.
bool AnswersCame(benchmark::State &state, TPgDatabase *db)
{
    for (QElapsedTimer t; db && db->SoonPending();) {
        if (!t.isValid())
            t.start();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (t.elapsed() > 10000) {
            state.SkipWithError("the rows of wms.cargo got no answer");
            return false;
        }
    }
    return true;
}

void RunSnapshotWait(benchmark::State &state, int sx, int sy, int sz, size_t logSize, bool withDb = false)
{
    TakeRig take(sx, sy, sz, logSize);
    Rig &rig = take.rig;
    std::unique_ptr<TPgDatabase> db;
    if (!CargoDatabaseIfAsked(state, withDb, sx, sy, sz, db))
        return;
    TCargoPlanner planner(take.host, take.PlannerContext(db.get()));
    // The events as the planner binds them for the control thread.
    CAR_THREAD_EVENTS events;
    planner.BindThreadEvents(events);
    take.Ready();
    CONTROL_THREAD &control = take.control;
    PALETA *place = take.place;
    const std::string &log = take.log;
    double first = 0, second = 0, handler = 0, handlerFirst = 0, worstHandler = 0;
    std::vector<double> waits;
    int number = 1 << 20;
    for (auto _ : state) {
        const auto [a, b] = Take(control, rig, place, ++number, events, log, [&](int n, double h) {
            handler += h;
            handlerFirst += n == 0 ? h : 0;
            worstHandler = std::max(worstHandler, h);
        });
        state.SetIterationTime(std::max(a, b) / 1000.0);
        first += a;
        second += b;
        waits.push_back(a);
        waits.push_back(b);
        if (!AnswersCame(state, db.get()))
            return;
        EndTake(planner, rig, place, number);
    }
    state.counters["first_ms"] = first / static_cast<double>(state.iterations());
    state.counters["second_ms"] = second / static_cast<double>(state.iterations());
    PutWaits(state, waits);
    // The handlers' own time, without the hand-over between the threads.
    state.counters["handler_ms"] = handler / static_cast<double>(2 * state.iterations());
    state.counters["handler_first_ms"] = handlerFirst / static_cast<double>(state.iterations());
    state.counters["handler_worst_ms"] = worstHandler;
}

// A loopback port that takes connections and never answers: a server whose network stopped.
struct SILENT_SERVER {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    SILENT_SERVER()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 64) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SILENT_SERVER()
    {
        if (fd >= 0)
            ::close(fd);
    }
    SILENT_SERVER(const SILENT_SERVER &) = delete;
    SILENT_SERVER &operator=(const SILENT_SERVER &) = delete;
};

// The server of scripts/pg.sh, opened as the program opens its database, then lost: the
// connection breaks and the server's address now leads to `silent`, so that every try to
// open it again waits for its time-out. Null, with `error`, when that state was not reached.
std::unique_ptr<TPgDatabase> LostDatabase(const SILENT_SERVER &silent, std::string &error)
{
    auto db = std::make_unique<TPgDatabase>();
    db->SetParams(TestServerParams());
    if (!DbOpen(db.get(), nullptr)) {
        error = "no server (VEXA3_TEST_PG*): " + db->LastFailure().Message;
        return nullptr;
    }
    DbConnectParams away = db->Params();
    away.Port = silent.port;
    db->SetParams(away);
    db->Exec("SELECT pg_terminate_backend(pg_backend_pid())");
    // The server's process may end only after its answer went out: the next statement finds
    // the connection gone.
    for (int i = 0; i < 3 && !db->Reconnecting(); ++i)
        db->Exec("SELECT 1");
    if (!db->Reconnecting()) {
        error = "the connection was not lost: " + std::string(db->Connected() ? "open " : "closed ") +
                db->LastFailure().Message;
        return nullptr;
    }
    return db;
}

// Rounds of takes with the database away and without one, in turns, through one control
// thread and on one model: each round 20 of each; per round the median and the worst wait of
// either kind, and their ratios; the medians of the handlers' own times beside.
void RunSnapshotWaitAway(benchmark::State &state, int sx, int sy, int sz, size_t logSize)
{
    TakeRig rigs(sx, sy, sz, logSize);
    Rig &rig = rigs.rig;
    SILENT_SERVER silent;
    std::string error;
    std::unique_ptr<TPgDatabase> db = LostDatabase(silent, error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    TCargoPlanner withoutDb(rigs.host, rigs.PlannerContext(nullptr));
    TCargoPlanner away(rigs.host, rigs.PlannerContext(db.get()));
    CAR_THREAD_EVENTS eventsWithout, eventsAway;
    withoutDb.BindThreadEvents(eventsWithout);
    away.BindThreadEvents(eventsAway);
    rigs.Ready();
    CONTROL_THREAD &control = rigs.control;
    PALETA *place = rigs.place;
    const std::string &log = rigs.log;
    int number = 1 << 20;
    // One take through `planner`'s events: its two waits, and the handlers' own times.
    auto take = [&](TCargoPlanner &planner, CAR_THREAD_EVENTS &events, std::vector<double> &waits,
                    std::vector<double> &handlers) {
        const auto [a, b] =
            Take(control, rig, place, ++number, events, log, [&](int, double h) { handlers.push_back(h); });
        waits.push_back(a);
        waits.push_back(b);
        QCoreApplication::processEvents(); // the UI thread's loop goes on between two takes
        EndTake(planner, rig, place, number);
    };
    std::vector<double> medianAway, medianWithout, worstAway, worstWithout, ratios, worstRatios;
    std::vector<double> handlerAway, handlerWithout;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            std::vector<double> a, w;
            for (int k = 0; k < 20; ++k) { // each kind first in every other pair
                if (k % 2 == 0)
                    take(away, eventsAway, a, handlerAway);
                take(withoutDb, eventsWithout, w, handlerWithout);
                if (k % 2 == 1)
                    take(away, eventsAway, a, handlerAway);
            }
            std::sort(a.begin(), a.end());
            std::sort(w.begin(), w.end());
            medianAway.push_back(Median(a));
            medianWithout.push_back(Median(w));
            worstAway.push_back(a.back());
            worstWithout.push_back(w.back());
            ratios.push_back(Median(a) / Median(w));
            worstRatios.push_back(a.back() / w.back());
        }
    }
    if (!db->Reconnecting() || !db->SoonPending()) {
        state.SkipWithError("the database was reached again");
        return;
    }
    state.counters["away_median_ms"] = Median(medianAway);
    state.counters["without_median_ms"] = Median(medianWithout);
    state.counters["away_worst_ms"] = Median(worstAway);
    state.counters["without_worst_ms"] = Median(worstWithout);
    state.counters["away_handler_ms"] = Median(handlerAway);
    state.counters["without_handler_ms"] = Median(handlerWithout);
    PutRatio(state, "ratio", ratios);
    PutRatio(state, "worst_ratio", worstRatios);
}

// The take's handler beside the empty one, in turns; see the file's head.
void RunSnapshotWaitRounds(benchmark::State &state, int sx, int sy, int sz, size_t logSize, bool withDb)
{
    TakeRig take(sx, sy, sz, logSize);
    Rig &rig = take.rig;
    std::unique_ptr<TPgDatabase> db;
    if (!CargoDatabaseIfAsked(state, withDb, sx, sy, sz, db))
        return;
    TCargoPlanner planner(take.host, take.PlannerContext(db.get()));
    CAR_THREAD_EVENTS events;
    planner.BindThreadEvents(events);
    take.Ready();
    CONTROL_THREAD &control = take.control;
    PALETA *place = take.place;
    const std::string &log = take.log;
    int number = 1 << 20;
    std::vector<double> takeWaits, emptyWaits, worstRatios, medianRatios, handlerWorst, ownRatios, queuedWorst;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            std::vector<double> takes, empties, takesOwn, emptiesOwn;
            double worstHandler = 0, worstQueued = 0;
            // A wait without the time its two threads stood ready in the run queue.
            auto own = [&](double a, double b, std::vector<double> &to) {
                const auto [qa, qb] = control.LastQueued();
                to.push_back(a - qa);
                to.push_back(b - qb);
                worstQueued = std::max({worstQueued, qa, qb});
            };
            for (int i = 0; i < 30; ++i) {
                const auto [a, b] = Take(control, rig, place, ++number, events, log,
                                         [&](int, double h) { worstHandler = std::max(worstHandler, h); });
                takes.push_back(a);
                takes.push_back(b);
                own(a, b, takesOwn);
                if (!AnswersCame(state, db.get()))
                    return;
                EndTake(planner, rig, place, number);
                // The empty pair, as the next take finds the program: its writer done.
                const auto [c, d] = control.TwoCalls([](int) {});
                empties.push_back(c);
                empties.push_back(d);
                own(c, d, emptiesOwn);
            }
            const double worstTake = *std::max_element(takes.begin(), takes.end());
            const double worstEmpty = *std::max_element(empties.begin(), empties.end());
            worstRatios.push_back(worstTake / worstEmpty);
            medianRatios.push_back(Median(takes) / Median(empties));
            ownRatios.push_back(*std::max_element(takesOwn.begin(), takesOwn.end()) /
                                *std::max_element(emptiesOwn.begin(), emptiesOwn.end()));
            handlerWorst.push_back(worstHandler);
            queuedWorst.push_back(worstQueued);
            takeWaits.insert(takeWaits.end(), takes.begin(), takes.end());
            emptyWaits.insert(emptyWaits.end(), empties.begin(), empties.end());
        }
    }
    state.counters["take_median_ms"] = Median(takeWaits);
    state.counters["empty_median_ms"] = Median(emptyWaits);
    state.counters["take_worst_ms"] = *std::max_element(takeWaits.begin(), takeWaits.end());
    state.counters["empty_worst_ms"] = *std::max_element(emptyWaits.begin(), emptyWaits.end());
    state.counters["handler_worst_ms"] = *std::max_element(handlerWorst.begin(), handlerWorst.end());
    state.counters["queued_worst_ms"] = *std::max_element(queuedWorst.begin(), queuedWorst.end());
    PutRatio(state, "worst_ratio", worstRatios);
    PutRatio(state, "median_ratio", medianRatios);
    // The worst waits without the scheduler's share.
    PutRatio(state, "own_worst_ratio", ownRatios);
}

void RunSyncCall(benchmark::State &state)
{
    TQtThreadSync sync;
    CONTROL_THREAD control(sync);
    control.TwoCalls([](int) {}); // as before a take
    std::vector<double> waits;
    for (auto _ : state) {
        const auto [a, b] = control.TwoCalls([](int) {});
        state.SetIterationTime(std::max(a, b) / 1000.0);
        waits.push_back(a);
        waits.push_back(b);
    }
    PutWaits(state, waits);
}

// The two parts of the snapshot's own work, without the files: the model copied
// under its lock, and the file's bytes made from the copy.
void RunTake(benchmark::State &state, int sx, int sy, int sz)
{
    Rig rig(sx, sy, sz);
    for (auto _ : state) {
        WAREHOUSE_HISTORY next;
        next.TakeSnapshot(rig.wh);
        benchmark::DoNotOptimize(next.Cargo.data());
    }
}

void RunBytes(benchmark::State &state, int sx, int sy, int sz)
{
    Rig rig(sx, sy, sz);
    WAREHOUSE_HISTORY next;
    next.TakeSnapshot(rig.wh);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = next.FileBytes();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

enum class Floor { Write, WriteFsync, Durable };

// The bytes written to `target` in `folder`. Durable is what the snapshot's own save
// does: a temporary file written and flushed, renamed over the target, the folder flushed.
void CopyBytes(const std::string &folder, const std::string &target, const std::string &bytes, Floor floor)
{
    const std::string temp = floor == Floor::Durable ? target + ".tmp" : target;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (floor != Floor::Write)
        ::fsync(fd);
    ::close(fd);
    if (floor == Floor::Durable) {
        ::rename(temp.c_str(), target.c_str());
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
    }
}

// The physical floor: the same bytes written to a file in the same folder.
void RunPlainCopy(benchmark::State &state, int sx, int sy, int sz, size_t logSize, Floor floor)
{
    Rig rig(sx, sy, sz);
    if (logSize)
        AppendBytes(rig.log.GetFileName(), LogBytes(logSize));
    history::WRITE_RESULT r = rig.Write();
    const std::string bytes = ReadBytes(r.Path);
    const std::string target = rig.folder + "copy.his";
    for (auto _ : state) {
        CopyBytes(rig.folder, target, bytes, floor);
        state.PauseTiming();
        ::unlink(target.c_str());
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The snapshot beside its same-run baseline: five rounds, each 20 snapshots of the model
// as the program takes them (WriteHistory: one place changed, the exchange log grown) and
// 20 durable copies of the last snapshot's bytes into the snapshot's own folder, taken in
// turns; the medians of the rounds' mean times and of their ratios, and the spread.
void RunSnapshotRounds(benchmark::State &state, int sx, int sy, int sz, size_t logSize)
{
    using Clock = std::chrono::steady_clock;
    Rig rig(sx, sy, sz);
    const std::string log = LogBytes(logSize);
    const AsTheProgram program(rig.folder);
    auto newest = [&rig] {
        fs::path found;
        for (const auto &e : fs::recursive_directory_iterator(rig.folder + "History"))
            if (e.is_regular_file() && e.path().extension() == ".his")
                found = e.path();
        return found.string();
    };
    rig.wh.WriteHistory("Загрузка", WHPOS(), 0, 0, true); // the model's first: every place
    fs::remove(newest());
    PALETA *place = rig.wh.GetPlaceByIndex(0);
    std::vector<double> snaps, copies, ratios;
    int number = 1 << 20;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            double snap = 0, copy = 0;
            constexpr int n = 20;
            for (int k = 0; k < n; ++k) {
                if (!log.empty())
                    AppendBytes(SerialLog->GetFileName(), log);
                place->SetCargo(++number, 100);
                const auto t0 = Clock::now();
                const bool written = rig.wh.WriteHistory("Положить", place->Pos, number, 100, true);
                const auto t1 = Clock::now();
                const std::string path = newest();
                if (!written || path.empty()) {
                    state.SkipWithError("no snapshot written");
                    return;
                }
                snap += std::chrono::duration<double, std::milli>(t1 - t0).count();
                const std::string bytes = ReadBytes(path);
                fs::remove(path);
                // The same bytes, as durably, beside the snapshot.
                const std::string folder = path.substr(0, path.rfind('/') + 1);
                const std::string target = folder + "copy.his";
                const auto c0 = Clock::now();
                CopyBytes(folder, target, bytes, Floor::Durable);
                copy += std::chrono::duration<double, std::milli>(Clock::now() - c0).count();
                ::unlink(target.c_str());
            }
            snaps.push_back(snap / n);
            copies.push_back(copy / n);
            ratios.push_back(snap / copy);
        }
    }
    state.counters["snapshot_ms"] = Median(snaps);
    state.counters["copy_ms"] = Median(copies);
    PutRatio(state, "ratio", ratios);
}

constexpr size_t kOneMB = 1 << 20;

// Arguments: rows, places, floors, log bytes.
void Sizes(benchmark::internal::Benchmark *b)
{
    b->Args({12, 10, 3, kOneMB})->Args({40, 60, 8, 0})->Args({160, 60, 8, 0})->Args({40, 60, 32, 0});
    b->Args({200, 50, 10, 0})->Args({200, 50, 10, kOneMB});
    b->Unit(benchmark::kMillisecond);
}

void BM_Snapshot(benchmark::State &s)
{
    RunSnapshot(s, int(s.range(0)), int(s.range(1)), int(s.range(2)), size_t(s.range(3)));
}
void BM_SnapshotWait(benchmark::State &s)
{
    RunSnapshotWait(s, int(s.range(0)), int(s.range(1)), int(s.range(2)), size_t(s.range(3)));
}
void BM_SnapshotWaitDb(benchmark::State &s)
{
    RunSnapshotWait(s, int(s.range(0)), int(s.range(1)), int(s.range(2)), size_t(s.range(3)), true);
}
void BM_SnapshotWaitDbAway(benchmark::State &s)
{
    RunSnapshotWaitAway(s, int(s.range(0)), int(s.range(1)), int(s.range(2)), size_t(s.range(3)));
}
void BM_SyncCall(benchmark::State &s)
{
    RunSyncCall(s);
}
void BM_SnapshotWaitRounds(benchmark::State &s)
{
    RunSnapshotWaitRounds(s, int(s.range(0)), int(s.range(1)), int(s.range(2)), size_t(s.range(3)), false);
}
void BM_SnapshotWaitDbRounds(benchmark::State &s)
{
    RunSnapshotWaitRounds(s, int(s.range(0)), int(s.range(1)), int(s.range(2)), size_t(s.range(3)), true);
}
void BM_TakeSnapshot(benchmark::State &s)
{
    RunTake(s, int(s.range(0)), int(s.range(1)), int(s.range(2)));
}
void BM_SnapshotBytes(benchmark::State &s)
{
    RunBytes(s, int(s.range(0)), int(s.range(1)), int(s.range(2)));
}
void BM_DurableCopy(benchmark::State &s)
{
    RunPlainCopy(s, int(s.range(0)), int(s.range(1)), int(s.range(2)), size_t(s.range(3)), Floor::Durable);
}
void BM_PlainCopyFlushed(benchmark::State &s)
{
    RunPlainCopy(s, int(s.range(0)), int(s.range(1)), int(s.range(2)), size_t(s.range(3)), Floor::WriteFsync);
}
void BM_PlainCopy(benchmark::State &s)
{
    RunPlainCopy(s, int(s.range(0)), int(s.range(1)), int(s.range(2)), size_t(s.range(3)), Floor::Write);
}

BENCHMARK(BM_Snapshot)->Apply(Sizes);
void BM_SnapshotRounds(benchmark::State &s)
{
    RunSnapshotRounds(s, int(s.range(0)), int(s.range(1)), int(s.range(2)), size_t(s.range(3)));
}
BENCHMARK(BM_SnapshotRounds)->Apply(Sizes)->Args({100, 50, 20, 10 * kOneMB})->Iterations(1);
// Rows, places, floors, log bytes: the demo rack with 1 MB; 100,000 places with 10 MB.
BENCHMARK(BM_SnapshotWait)
    ->Args({12, 10, 3, kOneMB})
    ->Args({100, 50, 20, 10 * kOneMB})
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
// The same with the cargo table's updates on the server.
BENCHMARK(BM_SnapshotWaitDb)
    ->Args({100, 50, 20, 10 * kOneMB})
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
// A take with the database away beside one without a database, in rounds; the demo rack and
// 100,000 places, each with 1 MB of log a take.
BENCHMARK(BM_SnapshotWaitDbAway)
    ->Args({12, 10, 3, kOneMB})
    ->Args({100, 50, 20, kOneMB})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// As many calls as BM_SnapshotWait makes, so that their worst waits compare.
BENCHMARK(BM_SyncCall)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
// The waits beside the empty handler's, in rounds of the same run.
BENCHMARK(BM_SnapshotWaitRounds)
    ->Args({12, 10, 3, kOneMB})
    ->Args({100, 50, 20, 10 * kOneMB})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotWaitDbRounds)->Args({100, 50, 20, 10 * kOneMB})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeSnapshot)->Apply(Sizes);
BENCHMARK(BM_SnapshotBytes)->Apply(Sizes);
BENCHMARK(BM_DurableCopy)->Apply(Sizes);
BENCHMARK(BM_PlainCopyFlushed)->Apply(Sizes);
BENCHMARK(BM_PlainCopy)->Apply(Sizes);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the blocking calls need an event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
