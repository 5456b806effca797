// Every stop command leaves on the wire within one try's time of its posting, wherever the
// control thread is busy: in a step's exchange with a silent controller, in a device wait, in
// the flash writing, in the firmware upload, in the lift polls while the unpacker works. The
// time runs from the moment the post has returned to the kernel's stamp of the frame's arrival
// at the simulator, so neither the test's nor the simulator's own wake-up on a busy machine
// counts, only the control thread's.

#include "steps_fixture.h"

#include "control/sew_telegram.h"
#include "platform/udp_socket.h"
#include "control/window_doubles.h"
#include "support/wait_scale.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

using namespace stepstest;
using ctlsim::Device;
using ctlsim::FaultRule;

namespace
{

// One try of the thread, and the time a stop may take to leave. Every place below posts the
// stop right after the thread sent a request whose reply takes (nearly) a whole try, so a stop
// served only between tries comes 600 ms or more after its post, wherever it is posted, even
// when the test saw the request late; served inside the wait it leaves within a millisecond on
// an idle machine, and well within the limit on a loaded one, whose thread may wait a while
// for a core.
constexpr int TryMs = vexa3::test::ScaledMs(800);
constexpr int LimitMs = vexa3::test::ScaledMs(300);
// What the test waits for (the link, the thread's requests, the stop's frame), generously.
constexpr int SeenMs = vexa3::test::ScaledMs(30000);

struct StopCase {
    const char *name;
    int number;
    std::function<void(MANUAL_COMMAND_ARGS &)> fill;
    std::string frame; // how the stop's frame starts on the wire
};

std::string StopTelegram(int address)
{
    SEW_PD t(address);
    t.Stop(address, 1000);
    return t.ToHex();
}

std::vector<StopCase> StopCases()
{
    return {
        {"CarrierStop", 2, {}, "&1:STOP:X"},
        {"Emergency7", 7, {}, "%"},
        {"Emergency20", 20, {}, "%"},
        {"Emergency30", 30, {}, "%"},
        {"GripperStop", 14, {}, "&2:STOP:Y"},
        {"ChainsStop", 18, {}, "&2:WRITE:CHAIN=0"},
        {"LiftStop", 28, {}, "&3:STOP:Y"},
        {"ActuatorsStop", 42, [](MANUAL_COMMAND_ARGS &a) { a.ActuatorsText = "STOP"; }, "&3:ACTUATORS:STOP"},
        {"CarrierMotorStop", 3, [](MANUAL_COMMAND_ARGS &a) { a.MotorText = StopTelegram(1); },
         "&1:MOTORCMD:" + StopTelegram(1)},
        {"GripperMotorStop", 15, [](MANUAL_COMMAND_ARGS &a) { a.MotorText = StopTelegram(2); },
         "&2:MOTORCMD:" + StopTelegram(2)},
        {"LiftMotorStop", 34, [](MANUAL_COMMAND_ARGS &a) { a.MotorText = StopTelegram(3); },
         "&3:MOTORCMD:" + StopTelegram(3)},
    };
}

FaultRule Silence(Device d, const std::string &command = {})
{
    FaultRule r;
    r.device = d;
    r.kind = FaultRule::Kind::Silence;
    r.command = command;
    return r;
}

class StopLatency;

struct BusyPlace {
    const char *name;
    // Makes the thread busy there; true once it is.
    std::function<bool(StopLatency &)> enter;
};

class StopLatency : public StepsTest, public ::testing::WithParamInterface<std::tuple<int, int>>
{
public:
    using StepsTest::rig;
    using StepsTest::S;
    using StepsTest::sim;
    using StepsTest::T;

    CONTROL_TIMING RigTiming() const override
    {
        CONTROL_TIMING t = StepTiming();
        t.ReplyWaitMs = TryMs;
        return t;
    }

    bool StartThread()
    {
        T().Start();
        if (threadtest::WaitUntil([&] { return !T().LinkFailed && rig->link.State() == LinkConnected; }, SeenMs))
            return true;
        seen = "the link is not up " + std::to_string(SeenMs) + " ms after the start";
        return false;
    }
    bool Post(int code)
    {
        if (threadtest::WaitUntil([&] { return T().PostJob(CARGO_OPERATION(code, WHPOS())); }, SeenMs))
            return true;
        seen = "step " + std::to_string(code) + " not taken within " + std::to_string(SeenMs) + " ms";
        return false;
    }
    // The thread has sent at least `count` such requests: it is inside.
    bool Sent(Device d, const std::string &command, int count = 1)
    {
        if (threadtest::WaitUntil([&] { return Requests(d, command) >= count; }, SeenMs))
            return true;
        seen = std::to_string(Requests(d, command)) + " " + command + " of " + std::to_string(count) +
               " sent within " + std::to_string(SeenMs) + " ms";
        return false;
    }
    // The requests the simulator has had from the thread, for a message.
    std::string Frames(long long sinceNs = 0) const
    {
        std::string out;
        for (const ctlsim::FrameRecord &f : sim->Frames())
            if (f.dir == ctlsim::FrameRecord::Dir::In && f.arrivalNs >= sinceNs)
                out += "\n  " + f.text;
        return out;
    }

    void TearDown() override
    {
        // The thread ends first: it may be calling a window.
        if (rig)
            T().StopAndWait(10000);
        windows.reset();
        StepsTest::TearDown();
    }
    // The progress windows of the long commands.
    void OpenWindows()
    {
        windows = std::make_unique<windowtest::Windows>(rig->windows);
        windows->OpenAll();
    }

    QTemporaryDir dir;
    std::unique_ptr<windowtest::Windows> windows;
    std::string seen; // what a wait saw when it gave up
};

const BusyPlace Places[] = {
    {"StepWithASilentLift",
     [](StopLatency &s) {
         s.sim->AddFault(Silence(Device::Lift));
         return s.StartThread() && s.Post(CARGO_OPERATION::LiftInit) && s.Sent(Device::Lift, "STATE");
     }},
    {"LiftWait",
     [](StopLatency &s) {
         s.sim->SetLiftFloor(2);
         s.sim->SetCarrier(36, 2);
         s.sim->SetStuck(Device::Lift, true);
         // The wait's polls are answered late, so the thread spends the wait in reply waits.
         FaultRule slow;
         slow.device = Device::Lift;
         slow.kind = FaultRule::Kind::Delay;
         slow.command = "STATE";
         slow.delayMs = TryMs * 4 / 5;
         s.sim->AddFault(slow);
         return s.StartThread() && s.Post(CARGO_OPERATION::LiftInit) && s.Sent(Device::Lift, "GO") &&
                s.Sent(Device::Lift, "STATE", 3);
     }},
    {"FlashWriting",
     [](StopLatency &s) {
         s.sim->AddFault(Silence(Device::Carrier, "CLEARFLASH"));
         MANUAL_COMMAND_ARGS a; // no flags: the erase, then the set-up block
         s.OpenWindows();
         return s.StartThread() && s.T().RunCommand(5, a) && s.Sent(Device::Carrier, "CLEARFLASH");
     }},
    {"FirmwareUpload",
     [](StopLatency &s) {
         s.sim->AddFault(Silence(Device::Lift, "UPDATE"));
         QFile f(s.dir.filePath("lift.bin"));
         if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(600, '\x5a')) != 600)
             return false;
         f.close();
         MANUAL_COMMAND_ARGS a;
         a.FirmwareFile = f.fileName().toStdString();
         s.OpenWindows();
         return s.StartThread() && s.T().RunCommand(39, a) && s.Sent(Device::Lift, "UPDATE");
     }},
    {"UnpackerLiftPoll",
     [](StopLatency &s) {
         s.S().UseRaspak = true;
         s.rig->unpacker.state = UNPACKER::Running;
         s.sim->AddFault(Silence(Device::Lift, "STATE"));
         return s.StartThread() && s.Sent(Device::Lift, "STATE");
     }},
};

} // namespace

TEST_P(StopLatency, StopIsOnTheWireWithinOneTry)
{
    const BusyPlace &place = Places[std::get<0>(GetParam())];
    const StopCase stop = StopCases()[std::get<1>(GetParam())];
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(place.enter(*this)) << place.name << ": " << seen << "; the requests:" << Frames();
    MANUAL_COMMAND_ARGS args;
    if (stop.fill)
        stop.fill(args);
    const long long posting = TUDP::RealTimeNs();
    ASSERT_TRUE(T().RunCommand(stop.number, args)) << T().GetCommandResult();
    const long long posted = TUDP::RealTimeNs();
    long long sent = -1;
    const bool onWire = threadtest::WaitUntil(
        [&] {
            for (const ctlsim::FrameRecord &f : sim->Frames())
                if (f.dir == ctlsim::FrameRecord::Dir::In && f.arrivalNs >= posting && f.text.rfind(stop.frame, 0) == 0) {
                    sent = f.arrivalNs;
                    return true;
                }
            return false;
        },
        SeenMs);
    if (!onWire)
        FAIL() << stop.frame << " not on the wire " << SeenMs << " ms after its post; frames since:" << Frames(posting);
    EXPECT_LT((sent - posted) / 1e6, LimitMs) << stop.name << " in " << place.name << "; frames since the post:"
                                             << Frames(posting);
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, StopLatency,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(Places))),
                                            ::testing::Range(0, static_cast<int>(StopCases().size()))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &i) {
                             return std::string(Places[std::get<0>(i.param)].name) + "_" +
                                    StopCases()[std::get<1>(i.param)].name;
                         });
