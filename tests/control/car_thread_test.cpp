#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/error_catalogue.h"
#include "base/ini_file.h"
#include "control/car_thread.h"
#include "control/sew_telegram.h"
#include "control/thread_test_support.h"
#include "support/temp_dir.h"
#include "support/wait_scale.h"

using ctlsim::ControllerSim;
using ctlsim::Device;
using ctlsim::FaultRule;
using threadtest::CountIn;
using threadtest::Rig;
using threadtest::SimAt;
using threadtest::WaitUntil;

namespace {

using Sim = threadtest::CheckedSim;

FaultRule Fault(Device d, FaultRule::Kind kind, const std::string &command = {}, int count = -1, int delayMs = 0)
{
    FaultRule f;
    f.device = d;
    f.kind = kind;
    f.command = command;
    f.count = count;
    f.delayMs = delayMs;
    return f;
}

// The requests starting with `prefix` the simulator received for `address` before a mark the
// thread sends it now: all that the thread sent before, however late a loaded machine lets the
// simulator read them (nothing else tells when it has read an unanswered request). -1 when
// the mark never came.
int CountBeforeMark(ControllerSim &sim, TCarThread &t, int address, const std::string &prefix)
{
    t.Exchange(address, "READ", "RESETCOUNTER", 1, false);
    const std::string mark = "&" + std::to_string(address) + ":READ:RESETCOUNTER";
    int count = -1;
    sim.WaitFor(
        [&] {
            int before = 0;
            for (const ctlsim::FrameRecord &f : sim.Frames()) {
                if (f.dir != ctlsim::FrameRecord::Dir::In || f.address != address)
                    continue;
                if (f.text.rfind(mark, 0) == 0) {
                    count = before;
                    return true;
                }
                before += f.text.rfind(prefix, 0) == 0;
            }
            return false;
        },
        vexa3::test::ScaledMs(30000));
    return count;
}

} // namespace

TEST(CarThread, SilentControllerIsGivenUpAfterTwentyOneTries)
{
    Sim s;
    ASSERT_TRUE(s.Start()) << s.sim.LastError();
    Rig rig("127.0.0.", s.sim.Port(), threadtest::SilentTiming());
    ASSERT_TRUE(rig.Connect());
    TCarThread &t = *rig.thread;
    struct {
        Device device;
        int address;
        int code;
        const char *text;
    } cases[] = {
        {Device::Carrier, 1, 200, "Нет ответа от носителя..."},
        {Device::Gripper, 2, 202, "Нет ответа от захватчика..."},
        {Device::Lift, 3, 204, "Нет ответа от подъёмника..."},
    };
    for (const auto &c : cases) {
        s.sim.ClearFaults();
        s.sim.ClearFrames();
        s.sim.AddFault(Fault(c.device, FaultRule::Kind::Silence));
        rig.events.status.clear();
        EXPECT_FALSE(t.Exchange(c.address, "STATE", c.address == 3 ? "Z" : c.address == 1 ? "X" : "Y", 0));
        EXPECT_EQ(t.LastError, c.code);
        EXPECT_TRUE(t.ExchangeFailed);
        // Every try has reached the simulator (still silent) before the next case lets it answer.
        EXPECT_EQ(CountBeforeMark(s.sim, t, c.address, "&"), 21) << c.address;
        ASSERT_GE(rig.events.status.size(), 2u);
        EXPECT_EQ(rig.events.status[0], c.text);
        EXPECT_EQ(rig.events.status[1], "Ошибка: " + GetErrorHeader(c.code));
    }
    EXPECT_EQ(t.CarrierAnswerRate, 0);
    EXPECT_EQ(t.LiftAnswerRate, 0);
    EXPECT_EQ(rig.model.Errors.Codes(), (std::vector<int>{200, 202, 204}));
    EXPECT_EQ(rig.events.carErrors.size(), 3u);
}

TEST(CarThread, GarbledRepliesUseEveryTry)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    Rig rig("127.0.0.", s.sim.Port());
    ASSERT_TRUE(rig.Connect());
    TCarThread &t = *rig.thread;
    s.sim.AddFault(Fault(Device::Gripper, FaultRule::Kind::BadSum));
    EXPECT_FALSE(t.Exchange(2, "STATE", "Y", 30));
    EXPECT_EQ(CountIn(s.sim, 2, "&2:STATE"), 30);
    EXPECT_EQ(t.LastError, 203);
    s.sim.ClearFaults();
    s.sim.AddFault(Fault(Device::Lift, FaultRule::Kind::WrongDevice));
    EXPECT_FALSE(t.Exchange(3, "STATE", "Z", 5));
    EXPECT_EQ(t.LastError, 205);
    EXPECT_EQ(rig.events.carErrors.back(), std::make_pair(205, 0));
}

TEST(CarThread, MismatchingLineEndsTheTryAtOnce)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    Rig rig("127.0.0.", s.sim.Port(), DefaultControlTiming());
    ASSERT_TRUE(rig.Connect());
    TCarThread &t = *rig.thread;
    s.sim.AddFault(Fault(Device::Carrier, FaultRule::Kind::WrongKey, "STATE", 1));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(t.Exchange(1, "STATE", "X", 0));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
    EXPECT_EQ(CountIn(s.sim, 1, "&1:STATE"), 2);
    EXPECT_EQ(t.LastError, 0);
    EXPECT_FALSE(t.ExchangeFailed);
    EXPECT_EQ(t.CarrierAnswerRate, 500);
    // The traffic shows the note after the failed try and the reply time after the good one.
    bool noted = false;
    for (const std::string &line : rig.traffic.lines)
        noted = noted || line == "ОШИБКА - ответ не соответствует запросу";
    EXPECT_TRUE(noted);
    EXPECT_NE(rig.traffic.lines.back().find(" мс"), std::string::npos);
}

TEST(CarThread, StaleLineNeverAnswersANewRequest)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    Rig rig("127.0.0.", s.sim.Port(), threadtest::SilentTiming());
    ASSERT_TRUE(rig.Connect());
    TCarThread &t = *rig.thread;
    // The reply comes long after the try's wait: a loaded machine that lets the thread look
    // again only a while after its wait ended must still find none.
    const int late = vexa3::test::ScaledMs(1000);
    ASSERT_GT(late, 10 * t.Timing().ReplyWaitMs);
    s.sim.AddFault(Fault(Device::Lift, FaultRule::Kind::Delay, "STATE", 1, late));
    EXPECT_FALSE(t.Exchange(3, "STATE", "Z", 1));
    // The late reply has been sent; the next request goes unanswered.
    ASSERT_TRUE(s.sim.WaitFor([&] {
        for (const auto &f : s.sim.Frames())
            if (f.dir == ctlsim::FrameRecord::Dir::Out && f.address == 3)
                return true;
        return false;
    }, vexa3::test::ScaledMs(20000)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.sim.AddFault(Fault(Device::Lift, FaultRule::Kind::Silence, "STATE", 1));
    EXPECT_FALSE(t.Exchange(3, "STATE", "Z", 1));
    EXPECT_TRUE(t.Exchange(3, "STATE", "Z", 5));
}

// A line of the gripper is the late answer of a motor telegram sent without a wait only when
// it names that telegram. While the motor's answer never comes, a read of the gripper, which
// takes any of its lines, is answered by its own reply, sent once.
TEST(CarThread, AGripperLineIsTheMotorTelegramsOnlyWhenItNamesIt)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    s.sim.AddFault(Fault(Device::Gripper, FaultRule::Kind::Silence, "MOTORCMD"));
    Rig rig("127.0.0.", s.sim.Port());
    ASSERT_TRUE(rig.Connect());
    TCarThread &t = *rig.thread;
    const struct {
        const char *key;
        const char *value; // as the simulator's gripper holds it
    } cases[] = {
        {"VER", "CTLSIM ZAHVAT 1.0"},
        {"DRUMCNT", "0"},
    };
    int motors = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        SEW_PD stop(2);
        stop.Stop(2, 1000);
        ASSERT_TRUE(AdamBuild(t.Request, 2, "MOTORCMD", stop.ToHex()));
        ASSERT_TRUE(t.SendUnanswered());
        ++motors;
        ASSERT_TRUE(s.sim.WaitFor([&] { return CountIn(s.sim, 2, "&2:MOTORCMD:") == motors; }, 5000));
        EXPECT_TRUE(t.Exchange(2, "READ", c.key, 1, false));
        EXPECT_STREQ(t.Reply.key, c.key);
        EXPECT_STREQ(t.Reply.value, c.value);
        EXPECT_EQ(CountIn(s.sim, 2, std::string("&2:READ:") + c.key), 1);
    }
}

TEST(CarThread, SetErrorZeroTouchesOnlyTheCode)
{
    Rig rig("127.0.0.", 1);
    TCarThread &t = *rig.thread;
    t.LastError = 7;
    t.SetError(0);
    EXPECT_EQ(t.LastError, 0);
    EXPECT_EQ(t.ErrorCount, 0);
    EXPECT_EQ(rig.model.Errors.Count(), 0);
    EXPECT_TRUE(rig.events.status.empty());
    EXPECT_TRUE(rig.events.carErrors.empty());
}

TEST(CarThread, RestartCounterOfCodes15_64_121)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    s.sim.PowerCycle(Device::Lift);
    s.sim.PowerCycle(Device::Lift);
    Rig rig("127.0.0.", s.sim.Port());
    ASSERT_TRUE(rig.Connect());
    TCarThread &t = *rig.thread;
    t.SetError(15);
    t.SetError(16);
    EXPECT_EQ(rig.events.carErrors, (std::vector<std::pair<int, int>>{{15, 2}, {16, 0}}));
    // A silent gripper: one try, the counter recorded as not read (-1, never a count of 0),
    // and the original code stays.
    s.sim.ClearFrames();
    s.sim.AddFault(Fault(Device::Gripper, FaultRule::Kind::Silence));
    t.SetError(121);
    EXPECT_EQ(t.LastError, 121);
    EXPECT_EQ(rig.events.carErrors.back(), std::make_pair(121, -1));
    EXPECT_EQ(CountIn(s.sim, 2, "&2:READ"), 1);
    EXPECT_EQ(rig.model.Errors.Codes(), (std::vector<int>{15, 16, 121}));
    EXPECT_EQ(t.ErrorCount, 3);
}

TEST(CarThread, CheckPollsReportStatesAndErrors)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    s.sim.SetLiftFloor(1);
    Rig rig("127.0.0.", s.sim.Port());
    ASSERT_TRUE(rig.Connect());
    TCarThread &t = *rig.thread;
    ASSERT_TRUE(t.CheckLift(true));
    EXPECT_EQ(t.Lift.Floor(), 1);
    EXPECT_EQ(rig.events.status.back(), t.Lift.StateText());
    ASSERT_TRUE(t.CheckCarrier(false));
    EXPECT_FALSE(rig.events.carrierPositions.empty());
    s.sim.RaiseError(Device::Carrier, 60);
    EXPECT_FALSE(t.CheckCarrier(true));
    EXPECT_EQ(t.LastError, 60);
    EXPECT_EQ(rig.events.status.size() >= 2 ? rig.events.status[rig.events.status.size() - 2] : "",
              GetErrorHeader(60));
    // A failed poll leaves the old bits and reports no floor.
    s.sim.AddFault(Fault(Device::Lift, FaultRule::Kind::Silence));
    EXPECT_FALSE(t.PollLiftState(1));
    EXPECT_EQ(t.Lift.Floor(), -1);
    EXPECT_NE(t.Lift.Inputs, 0);
}

TEST(CarThread, RefusalsOfStepsAndCommands)
{
    Rig rig("127.0.0.", 1);
    TCarThread &t = *rig.thread;
    EXPECT_TRUE(t.RunCommand(3));
    t.Ready = false; // a step runs
    EXPECT_FALSE(t.PostJob(CARGO_OPERATION(5)));
    EXPECT_FALSE(t.RunCommand(3));
    EXPECT_EQ(t.GetCommandResult(), "Выполняется грузовая операция...");
    EXPECT_FALSE(t.CanRunCommand());
    // Stops are never refused because a step runs, and go ahead of the rest.
    EXPECT_TRUE(t.RunCommand(7));
    EXPECT_TRUE(t.RunCommand(14));
    EXPECT_EQ(t.QueuedCommands(), 3);
    t.LinkFailed = true; // wins over the running step
    EXPECT_FALSE(t.RunCommand(3));
    EXPECT_EQ(t.GetCommandResult(), "Порт не открыт...");
    EXPECT_FALSE(t.CanRunCommand());
    t.Ready = true;
    EXPECT_FALSE(t.PostJob(CARGO_OPERATION(5))); // a step posted while the link is down
    t.LinkFailed = false;
    EXPECT_TRUE(t.PostJob(CARGO_OPERATION(5)));
}

TEST(CarThread, QueueIsBoundedButTakesEveryStop)
{
    Rig rig("127.0.0.", 1);
    TCarThread &t = *rig.thread;
    for (size_t i = 0; i < TCarThread::CommandCapacity; ++i)
        ASSERT_TRUE(t.RunCommand(6));
    EXPECT_FALSE(t.RunCommand(6));
    EXPECT_EQ(t.GetCommandResult(), "Очередь команд переполнена...");
    MANUAL_COMMAND_ARGS stop;
    stop.ActuatorsText = "STOP";
    EXPECT_TRUE(t.RunCommand(42, stop));
    EXPECT_TRUE(t.RunCommand(28));
    EXPECT_TRUE(TCarThread::IsStopCommand(20));
    EXPECT_FALSE(TCarThread::IsStopCommand(42));
}

TEST(CarThread, ArgumentsAreCopiedWhenPosted)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    Rig rig("127.0.0.", s.sim.Port());
    TCarThread &t = *rig.thread;
    std::vector<std::string> seen;
    t.SetCommandRoutine(34, [&](TCarThread &, const MANUAL_COMMAND &c) { seen.push_back(c.Args.MotorText); });
    t.Args.MotorText = "FIRST";
    ASSERT_TRUE(t.RunCommand(34));
    t.Args.MotorText = "SECOND";
    ASSERT_TRUE(t.RunCommand(34));
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return t.QueuedCommands() == 0; }));
    ASSERT_TRUE(t.StopAndWait(5000));
    EXPECT_EQ(seen, (std::vector<std::string>{"FIRST", "SECOND"}));
}

TEST(CarThread, StepsWithoutRoutineFailAndUnknownCodesRunNothing)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    Rig rig("127.0.0.", s.sim.Port());
    TCarThread &t = *rig.thread;
    int ran = 0;
    t.SetStepRoutine(6, [&](TCarThread &th) {
        ++ran;
        th.SetError(209);
    });
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return !t.LinkFailed && t.PostJob(CARGO_OPERATION(6)); }));
    ASSERT_TRUE(WaitUntil([&] { return rig.events.StepResults() == 1; }));
    ASSERT_TRUE(t.PostJob(CARGO_OPERATION(9)));
    ASSERT_TRUE(WaitUntil([&] { return rig.events.StepResults() == 2; }));
    ASSERT_TRUE(t.PostJob(CARGO_OPERATION(5)));
    ASSERT_TRUE(WaitUntil([&] { return rig.events.StepResults() == 3; }));
    ASSERT_TRUE(t.StopAndWait(5000));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(rig.events.stepResults, (std::vector<std::pair<int, int>>{
                                          {209, 6}, {0, 9}, {TCarThread::NoRoutineError, 5}}));
    EXPECT_EQ(t.PrevError, 0);
    EXPECT_TRUE(t.Ready);
    EXPECT_EQ(t.LastJob.Code, 5);
}

TEST(CarThread, StopsAreServedInsideARunningStep)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    Rig rig("127.0.0.", s.sim.Port());
    TCarThread &t = *rig.thread;
    std::atomic<bool> inStep{false};
    std::atomic<bool> release{false};
    t.SetStepRoutine(3, [&](TCarThread &th) {
        inStep = true;
        while (!release && !th.Terminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        th.CheckCarrier(false); // a device poll of the step serves the queue
    });
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return !t.LinkFailed && t.PostJob(CARGO_OPERATION(3)); }));
    ASSERT_TRUE(WaitUntil([&] { return inStep.load(); }));
    EXPECT_TRUE(t.RunCommand(7));
    release = true;
    ASSERT_TRUE(s.sim.WaitFor([&] {
        for (const auto &f : s.sim.Frames())
            if (f.dir == ctlsim::FrameRecord::Dir::In && f.text == "%")
                return true;
        return false;
    }, 3000));
    ASSERT_TRUE(WaitUntil([&] { return rig.events.StepResults() == 1; }));
    EXPECT_EQ(t.GetCommandResult(), "Послана команда экстренной остановки...");
}

// The thread sleeps until something wakes it, with no clock of its own: while a step waits out
// a silent lift's tries, and while it is connected and idle, the kernel puts it to sleep a few
// times a second, not once a millisecond. A stop posted during the wait still leaves at once.
TEST(CarThread, TheThreadSleepsUntilSomethingWakesIt)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    CONTROL_TIMING timing = threadtest::FastTiming();
    timing.ReplyWaitMs = 300;
    timing.IdleLiftPollMs = 5000;
    timing.FirstLiftPollAgeMs = 4900; // the first poll soon after the start, the next in 5 s
    Rig rig("127.0.0.", s.sim.Port(), timing);
    TCarThread &t = *rig.thread;
    const int tid = threadtest::StartAndFind(t);
    ASSERT_NE(tid, 0);
    ASSERT_TRUE(WaitUntil([&] { return !t.LinkFailed && rig.link.State() == LinkConnected; }));
    // The first idle lift poll is answered; then nothing is due for seconds.
    ASSERT_TRUE(WaitUntil([&] { return s.sim.CountRequests(Device::Lift, "STATE") > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    long long before = threadtest::SleepsOf(tid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(threadtest::SleepsOf(tid) - before, 30) << "idle";

    s.sim.AddFault(Fault(Device::Lift, FaultRule::Kind::Silence));
    t.SetStepRoutine(CARGO_OPERATION::LiftInit, [](TCarThread &th) { th.CheckLift(false); });
    ASSERT_TRUE(t.PostJob(CARGO_OPERATION(CARGO_OPERATION::LiftInit)));
    ASSERT_TRUE(WaitUntil([&] { return !t.Ready; }));
    before = threadtest::SleepsOf(tid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(threadtest::SleepsOf(tid) - before, 30) << "in a reply wait";

    ASSERT_TRUE(t.RunCommand(7));
    EXPECT_TRUE(s.sim.WaitFor(
        [&] {
            for (const auto &f : s.sim.Frames())
                if (f.dir == ctlsim::FrameRecord::Dir::In && f.text == "%")
                    return true;
            return false;
        },
        vexa3::test::ScaledMs(250)));
    t.Terminate();
}

// The wire time of the first frame in (or out) that starts with prefix; -1 when none.
double FrameAt(const ctlsim::ControllerSim &sim, ctlsim::FrameRecord::Dir dir, const std::string &prefix)
{
    for (const ctlsim::FrameRecord &f : sim.Frames())
        if (f.dir == dir && f.text.rfind(prefix, 0) == 0)
            return f.wallMs;
    return -1;
}

TEST(CarThread, AStopInsideAReplyWaitLeavesBothRepliesToTheirExchanges)
{
    // The lift poll waits for its reply; a stop posted meanwhile goes out at once, and the
    // poll's reply arrives while the stop waits for its own. Neither exchange may take the
    // other's reply for a garbled one of its own.
    struct Case {
        const char *name;
        ctlsim::Transport transport;
        int type;
        int number;
        std::string actuators;
        std::string word;  // the stop's command word
        std::string frame; // how the stop starts on the wire
        std::string done;
    } cases[] = {
        {"UDP actuators", ctlsim::Transport::UdpPerController, 1, 42, "STOP", "ACTUATORS", "&3:ACTUATORS:STOP:",
         "Команда выполнена успешно..."},
        {"UDP lift stop", ctlsim::Transport::UdpPerController, 1, 28, "", "STOP", "&3:STOP:Y:", "Подъёмник остановлен..."},
        {"TCP actuators", ctlsim::Transport::Tcp, 2, 42, "STOP", "ACTUATORS", "&3:ACTUATORS:STOP:",
         "Команда выполнена успешно..."},
        {"TCP lift stop", ctlsim::Transport::Tcp, 2, 28, "", "STOP", "&3:STOP:Y:", "Подъёмник остановлен..."},
    };
    const int pollDelay = vexa3::test::ScaledMs(150);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ctlsim::SimOptions o = SimAt("127.0.0.");
        o.transport = c.transport;
        Sim checked(o);
        ControllerSim &sim = checked.sim;
        ASSERT_TRUE(sim.Start()) << sim.LastError();
        CONTROL_TIMING timing = threadtest::FastTiming();
        timing.ReplyWaitMs = vexa3::test::ScaledMs(1500);
        Rig rig("127.0.0.", sim.Port(), timing, nullptr, c.type);
        ASSERT_TRUE(rig.Connect());
        TCarThread &t = *rig.thread;
        sim.AddFault(Fault(Device::Lift, FaultRule::Kind::Delay, "STATE", 1, pollDelay));
        sim.AddFault(Fault(Device::Lift, FaultRule::Kind::Delay, c.word, 1, 2 * pollDelay));
        std::thread operatorThread([&] {
            ASSERT_TRUE(sim.WaitFor([&] { return CountIn(sim, 3, "&3:STATE:") == 1; }, 5000));
            MANUAL_COMMAND_ARGS args;
            args.ActuatorsText = c.actuators;
            EXPECT_TRUE(t.RunCommand(c.number, args));
        });
        const bool polled = t.PollLiftState(1);
        operatorThread.join();
        EXPECT_TRUE(polled);
        EXPECT_STREQ(t.Reply.key, "STATE");
        EXPECT_EQ(t.GetCommandResult(), c.done);
        using Dir = ctlsim::FrameRecord::Dir;
        const double stopSent = FrameAt(sim, Dir::In, c.frame);
        const double pollAnswered = FrameAt(sim, Dir::Out, "*3:LIFT:STATE=");
        ASSERT_GE(stopSent, 0);
        ASSERT_GE(pollAnswered, 0);
        EXPECT_LT(stopSent, pollAnswered) << "the stop waited for the poll";
        EXPECT_LT(pollAnswered, FrameAt(sim, Dir::Out, "*3:LIFT:" + c.word + "="));
        // One frame each: no try was lost to the other's reply.
        EXPECT_EQ(CountIn(sim, 3, "&3:STATE:"), 1);
        EXPECT_EQ(CountIn(sim, 3, c.frame), 1);
        EXPECT_EQ(t.LastError, 0);
        EXPECT_EQ(t.ErrorCount, 0);
        EXPECT_TRUE(rig.model.Errors.Codes().empty());
        EXPECT_TRUE(rig.events.carErrors.empty());
        EXPECT_TRUE(sim.Violations().empty());
    }
}

TEST(CarThread, OnlyStopsAreServedInsideAReplyWait)
{
    // A routine waits for a slow carrier; the same command and a stop are posted meanwhile.
    // The stop goes out inside the wait; the command runs after the routine has ended, never
    // nested inside it.
    Sim s;
    ASSERT_TRUE(s.Start());
    CONTROL_TIMING timing = threadtest::FastTiming();
    timing.ReplyWaitMs = vexa3::test::ScaledMs(1500);
    Rig rig("127.0.0.", s.sim.Port(), timing);
    TCarThread &t = *rig.thread;
    constexpr int Number = 11;
    std::mutex lock;
    std::vector<std::string> trace;
    int depth = 0;
    int deepest = 0;
    t.SetCommandRoutine(Number, [&](TCarThread &th, const MANUAL_COMMAND &) {
        {
            std::lock_guard hold(lock);
            trace.push_back("begin");
            deepest = std::max(deepest, ++depth);
        }
        const bool ok = th.Exchange(1, "STATE", "X", 1);
        std::lock_guard hold(lock);
        trace.push_back(ok ? "end" : "failed");
        --depth;
    });
    const int delay = vexa3::test::ScaledMs(150);
    s.sim.AddFault(Fault(Device::Carrier, FaultRule::Kind::Delay, "STATE", 1, delay));
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return !t.LinkFailed && rig.link.State() == LinkConnected; }));
    ASSERT_TRUE(t.RunCommand(Number));
    ASSERT_TRUE(s.sim.WaitFor([&] { return CountIn(s.sim, 1, "&1:STATE:") == 1; }, 5000));
    ASSERT_TRUE(t.RunCommand(Number));
    ASSERT_TRUE(t.RunCommand(2));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard hold(lock);
        return trace.size() == 4;
    }));
    ASSERT_TRUE(t.StopAndWait(5000));
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "end", "begin", "end"}));
    EXPECT_EQ(deepest, 1);
    using Dir = ctlsim::FrameRecord::Dir;
    const double stopSent = FrameAt(s.sim, Dir::In, "&1:STOP:X:");
    ASSERT_GE(stopSent, 0);
    EXPECT_LT(stopSent, FrameAt(s.sim, Dir::Out, "*1:NOSIT:STATE="));
    EXPECT_EQ(CountIn(s.sim, 1, "&1:STATE:"), 2);
    EXPECT_TRUE(rig.model.Errors.Codes().empty());
}

// The TCP connection drops while the thread waits for a reply, and a stop is posted: it cannot
// go out then. It waits for the link, counted open, and goes out once the link is back, though
// the thread still waits for that reply; the program's end, which waits for the open stops,
// therefore ends the thread only after the stop reached the lift. Put on the link while it was
// down, the stop would sit in the send ring, its exchange would end unanswered, and the end
// would take the ring with it.
TEST(CarThread, AStopPostedWhileTheLinkIsDownGoesOutWhenTheLinkIsBack)
{
    ctlsim::SimOptions o = SimAt("127.0.0.");
    o.transport = ctlsim::Transport::Tcp;
    Sim checked(o);
    ControllerSim &sim = checked.sim;
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    CONTROL_TIMING timing = threadtest::FastTiming();
    timing.ReplyWaitMs = vexa3::test::ScaledMs(2000);
    timing.LinkGraceMs = vexa3::test::ScaledMs(10000);
    Rig rig("127.0.0.", sim.Port(), timing, nullptr, 2);
    TCarThread &t = *rig.thread;
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return !t.LinkFailed && rig.link.State() == LinkConnected; }));
    sim.AddFault(Fault(Device::Lift, FaultRule::Kind::Delay, "STATE", 1, 60000));
    t.PollLift = true;
    ASSERT_TRUE(sim.WaitFor([&] { return CountIn(sim, 3, "&3:STATE:") == 1; }, 5000)) << "no poll went out";
    sim.SetLinkUp(false);
    ASSERT_TRUE(WaitUntil([&] { return rig.link.State() != LinkConnected; })) << "the drop was never seen";
    ASSERT_TRUE(t.RunCommand(28));
    // The end as the program makes it: it waits for the open stops, and the link comes back
    // once the thread holds the stop for it.
    bool back = false;
    const bool ended = WaitUntil(
        [&] {
            if (!back && t.StopsWaitForLink()) {
                sim.SetLinkUp(true);
                back = true;
            }
            return t.OpenStops() == 0;
        },
        vexa3::test::ScaledMs(10000));
    ASSERT_TRUE(t.StopAndWait(10000));
    EXPECT_TRUE(ended) << "the stop is still open";
    EXPECT_TRUE(back) << "the thread never held the stop for the link";
    if (!back)
        sim.SetLinkUp(true);
    EXPECT_EQ(CountIn(sim, 3, "&3:STOP:"), 1) << "the stop never reached the lift";
}


// exchange waited for the reply: its first try may have reached the device after all, and the
// stopped device would start once more. Any other request is tried again.
TEST(CarThread, AMotionIsNotSentAgainOnceAStopWentOutDuringItsExchange)
{
    const struct {
        Device device;
        const char *word;
        std::string params;
        bool motion;
    } rows[] = {
        {Device::Carrier, "GO", "X", true},
        {Device::Gripper, "BACK", "Y", true},
        {Device::Gripper, "RESUME", "Y", true},
        {Device::Lift, "PACK", "UNLOAD=0", true},
        {Device::Lift, "ACTUATORS", "OUT", true},
        {Device::Carrier, "MOTORCMD", "020105000600A403E84F", true}, // drive 1, +1 %, 1000 ms
        {Device::Gripper, "WRITE", "CHAIN=1", true},
        {Device::Gripper, "WRITE", "CHAIN=2", true},
        {Device::Gripper, "WRITE", "CHAIN=0", false},
        {Device::Carrier, "READ", "VER", false},
    };
    for (const auto &row : rows) {
        const std::string request = std::string(row.word) + ":" + row.params;
        SCOPED_TRACE(request);
        Sim s;
        ASSERT_TRUE(s.Start());
        // The stop is posted when the simulator reads the first try, which a loaded machine may
        // let it do long after the try went out: the try's wait (which every row waits out)
        // outlasts that.
        CONTROL_TIMING timing = threadtest::FastTiming();
        timing.ReplyWaitMs = std::max(1000, vexa3::test::ScaledMs(300));
        Rig rig("127.0.0.", s.sim.Port(), timing);
        TCarThread &t = *rig.thread;
        const int address = static_cast<int>(row.device);
        const std::string frame = "&" + std::to_string(address) + ":" + request + ":";
        std::atomic<bool> done{false};
        std::atomic<bool> answered{false};
        constexpr int Number = 11;
        t.SetCommandRoutine(Number, [&](TCarThread &th, const MANUAL_COMMAND &) {
            answered = th.Exchange(address, row.word, row.params, 3);
            done = true;
        });
        // The first try goes unanswered (and is not carried out); the operator's emergency stop
        // is posted the moment it reaches the controller, while the thread waits for the reply.
        FaultRule silent = Fault(row.device, FaultRule::Kind::Silence, row.word, 1);
        silent.params = row.params;
        s.sim.AddFault(silent);
        std::atomic<bool> stopPosted{false};
        s.sim.SetFrameListener([&](const ctlsim::FrameRecord &f) {
            if (f.dir == ctlsim::FrameRecord::Dir::In && f.text.rfind(frame, 0) == 0 && !stopPosted.exchange(true))
                t.RunCommand(7);
        });
        t.Start();
        ASSERT_TRUE(WaitUntil([&] { return !t.LinkFailed && rig.link.State() == LinkConnected; }));
        ASSERT_TRUE(t.RunCommand(Number));
        ASSERT_TRUE(WaitUntil([&] { return done.load(); }, vexa3::test::ScaledMs(10000)));
        ASSERT_TRUE(t.StopAndWait(5000));
        s.sim.SetFrameListener({});
        EXPECT_TRUE(stopPosted);
        EXPECT_GE(CountIn(s.sim, 0, "%"), 1); // the stop went out
        EXPECT_EQ(CountIn(s.sim, address, frame), row.motion ? 1 : 2);
        EXPECT_EQ(answered.load(), !row.motion);
    }
}

TEST(CarThread, MachineControlOffNeverSendsAFrame)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    Rig rig("127.0.0.", s.sim.Port());
    rig.setup.EnableHardware = false;
    TCarThread &t = *rig.thread;
    t.PollLift = true;
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return t.LinkFailed.Load(); }));
    t.Reconnect();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(t.RunCommand(31));
    EXPECT_EQ(t.GetCommandResult(), "Порт не открыт...");
    ASSERT_TRUE(t.StopAndWait(5000));
    EXPECT_EQ(s.sim.FrameCount(), 0u);
    EXPECT_EQ(rig.link.State(), LinkClosed);
}

TEST(CarThread, LinkFailureEndsTheOperationAndClearsTheSlot)
{
    // TCP to a port nothing listens on never connects.
    const unsigned short port = linktest::FreeUdpPort({"127.0.0.9"});
    Rig rig("127.0.0.", port, threadtest::FastTiming(), nullptr, 2);
    rig.conn.IpAdrLift = "127.0.0.9";
    TCarThread &t = *rig.thread;
    ASSERT_TRUE(rig.model.Stack.Push(CARGO_OPERATION(6)));
    ASSERT_TRUE(t.PostJob(CARGO_OPERATION(6)));
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.events.StepResults() == 1; }));
    EXPECT_EQ(rig.events.StepResultsCopy()[0].first, 219);
    EXPECT_TRUE(t.LinkFailed);
    EXPECT_FALSE(t.PostJob(CARGO_OPERATION(6)));
    EXPECT_EQ(rig.model.Errors.Codes(), (std::vector<int>{219}));
    // Reconnect reopens; the grace restarts, so 219 comes once more only after it.
    t.Reconnect();
    ASSERT_TRUE(WaitUntil([&] { return rig.events.StepResults() == 2; }));
    ASSERT_TRUE(t.StopAndWait(5000));
    EXPECT_EQ(rig.model.Errors.Codes(), (std::vector<int>{219, 219}));
}

TEST(CarThread, IdleLiftPollAndQuietLinkLoss)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    // A reply may take 1.5 s: one that a loaded machine's simulator sends late must not fake a
    // lost lift before the lift is silenced (its answer after that would make it lost twice).
    Rig rig("127.0.0.", s.sim.Port(), threadtest::InterlockTiming());
    TCarThread &t = *rig.thread;
    t.Start();
    // Period 100 ms (scaled 5 s); the first poll comes 40 ms (scaled 2 s) after creation.
    ASSERT_TRUE(
        s.sim.WaitFor([&] { return CountIn(s.sim, 3, "&3:STATE:Z") >= 3; }, vexa3::test::ScaledMs(10000)));
    EXPECT_TRUE(t.Lift.Valid);
    // A lost lift is recorded once, not at every idle poll.
    s.sim.AddFault(Fault(Device::Lift, FaultRule::Kind::Silence));
    const int before = CountIn(s.sim, 3, "&3:STATE");
    ASSERT_TRUE(s.sim.WaitFor([&] { return CountIn(s.sim, 3, "&3:STATE") >= before + 3; },
                              vexa3::test::ScaledMs(30000)));
    ASSERT_TRUE(t.StopAndWait(5000));
    EXPECT_EQ(rig.model.Errors.Codes(), (std::vector<int>{204}));
    EXPECT_FALSE(t.Lift.Valid);
}

TEST(CarThread, PollRequestsAndLiftSetupState)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    Rig rig("127.0.0.", s.sim.Port(), DefaultControlTiming());
    TCarThread &t = *rig.thread;
    t.LiftSetupOpen = true;
    t.PollCarrier = true;
    t.PollGripper = true;
    t.PollLift = true;
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return !t.PollCarrier && !t.PollGripper && !t.PollLift; }));
    ASSERT_TRUE(t.StopAndWait(5000));
    EXPECT_EQ(CountIn(s.sim, 1, "&1:STATE:X"), 1);
    EXPECT_EQ(CountIn(s.sim, 2, "&2:STATE:Y"), 1);
    EXPECT_EQ(CountIn(s.sim, 3, "&3:STATE:ZA"), 1);
    EXPECT_TRUE(t.Nositel.Valid && t.Zahvat.Valid && t.Lift.Valid);
    EXPECT_EQ(t.Progress, 1);
}

TEST(CarThread, UnpackerRunsThroughItsStates)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    Rig rig("127.0.0.", s.sim.Port());
    TCarThread &t = *rig.thread;
    rig.model.UnpackerPlace.SetCargo(55, 120);
    std::vector<int> states;
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return t.Lift.Valid.Load(); }));
    rig.unpacker.active = UNPACKER_OP(true, true, 1);
    ASSERT_TRUE(t.PostPack("UNLOAD=2"));
    const auto seen = [&] {
        std::string text;
        for (int st : states)
            text += " " + std::to_string(st);
        return text;
    };
    ASSERT_TRUE(WaitUntil([&] {
        const int st = rig.unpacker.state;
        if (states.empty() || states.back() != st)
            states.push_back(st);
        return states.size() >= 4;
    }, vexa3::test::ScaledMs(30000)))
        << "states seen:" << seen();
    ASSERT_TRUE(t.StopAndWait(5000));
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(t.GetCommandResult(), "Началась операция распаковщика...");
    EXPECT_EQ(rig.model.Loading1.Cargo.Number, 55);
    EXPECT_EQ(rig.model.LoadingAreaBoxNum, 2);
    EXPECT_EQ(rig.unpacker.done, rig.unpacker.active);
}

TEST(CarThread, RefusedPackLeavesTheModelUnchanged)
{
    Sim s;
    ASSERT_TRUE(s.Start());
    Rig rig("127.0.0.", s.sim.Port());
    ASSERT_TRUE(rig.Connect());
    TCarThread &t = *rig.thread;
    s.sim.AddFault(Fault(Device::Lift, FaultRule::Kind::Refuse, "PACK"));
    rig.model.UnpackerPlace.SetCargo(55, 120);
    EXPECT_FALSE(t.SendPack("UNLOAD=1", 1));
    EXPECT_EQ(t.LastError, 225);
    EXPECT_EQ(rig.unpacker.state, UNPACKER::Idle);
    // The same refusal inside a step.
    ASSERT_TRUE(t.PostPack("UNLOAD=1"));
    EXPECT_FALSE(t.ServePendingPack());
    EXPECT_EQ(t.GetCommandResult(), "Не удалось запустить операцию распаковщика...");
    EXPECT_EQ(rig.unpacker.state, UNPACKER::Idle);
    EXPECT_EQ(rig.model.Loading1.Cargo.Number, 0);
    EXPECT_EQ(rig.model.UnpackerPlace.Cargo.Number, 55);
    EXPECT_EQ(CountIn(s.sim, 3, "&3:PACK"), 2); // a refusal is an answer: no second try
    // Served inside a running step, the refusal is recorded but is not the step's result.
    t.Ready = false;
    t.LastError = 0;
    ASSERT_TRUE(t.PostPack("UNLOAD=1"));
    EXPECT_FALSE(t.ServePendingPack());
    EXPECT_EQ(t.LastError, 0);
    EXPECT_EQ(rig.model.Errors.Codes(), (std::vector<int>{225, 225, 225}));
    EXPECT_EQ(t.GetCommandResult(), "Не удалось запустить операцию распаковщика...");
    t.Ready = true;
}

TEST(CarThread, SettingsAreReadAtCreationAndWrittenAtTheEnd)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "Vexa.ini";
    {
        TFastIniFile ini(path, true);
        ini.WriteInteger("CarThread", "NositelFloor", 2);
        ini.WriteInteger("CarThread", "ValueX", 3605);
        ini.WriteInteger("Zahvat", "ZatagMax", 5000);
        ASSERT_TRUE(ini.Save());
    }
    TFastIniFile ini(path);
    {
        SETUP_PARAMS setup;
        WAREHOUSE model(&setup);
        COMMANDER link;
        TInlineThreadSync sync;
        TCarThread::Context c;
        c.link = &link;
        c.model = &model;
        c.setup = &setup;
        c.sync = &sync;
        c.settings = [&] { return &ini; };
        c.log = [] { return static_cast<SERIAL_LOG *>(nullptr); };
        TCarThread t(c);
        EXPECT_EQ(t.NositelFloor, 2);
        EXPECT_EQ(t.Zahvat.ZatagMax, 5000);
        EXPECT_EQ(t.Zahvat.ZatagMin, 0);
        EXPECT_EQ(t.Zahvat.DrumPorogValueSm, 40);
        EXPECT_EQ(static_cast<uint16_t>(t.Nositel.Lt.rawCode), 3605);
        EXPECT_EQ(t.Nositel.LastX, -1);
        t.NositelFloor = 1;
        t.Zahvat.ZatagMin = 300;
    }
    EXPECT_EQ(ini.ReadInteger("CarThread", "NositelFloor", -1), 1);
    EXPECT_EQ(ini.ReadInteger("CarThread", "ValueX", 0), 3605);
    EXPECT_EQ(ini.ReadInteger("CarThread", "ValueY", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Zahvat", "ZatagMin", 0), 300);
}
