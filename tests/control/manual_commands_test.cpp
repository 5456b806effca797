// The manual commands against the simulator: frames and result texts, failures, refusals while
// a step runs, and the callbacks each command makes into the windows of its device.

#include "control/car_thread.h"
#include "control/manual_commands.h"
#include "control/manual_rig.h"
#include "control/sew_telegram.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace manualtest;
using threadtest::WaitUntil;

namespace
{

const char *const Drive1Stop = "0201050002000005DCDD"; // stop, 1500 ms at address 1: a hand move would run on
                                                        // into the lift while the cases go on
const char *const Drive2Stop = "0202050002000005DCDE"; // stop, 1500 ms at address 2
const char *const Drive0Move = "0200050006066609C4AC"; // 10 %, 2500 ms at address 0

struct Case {
    int number;
    MANUAL_COMMAND_ARGS args;
    std::vector<std::string> requests;
    std::string result;
    std::string window; // the journal's last line after the command, when it names one
};

} // namespace

TEST(ManualCommands, FramesAndResultTexts)
{
    ManualRig r;
    ASSERT_TRUE(r.Start()) << r.sim.LastError();
    const std::vector<Case> cases = {
        {2, {}, {"&1:STOP:X"}, "Носитель остановлен...", ""},
        {3,
         With([](auto &a) { a.MotorText = Drive1Stop; }),
         {std::string("&1:MOTORCMD:") + Drive1Stop},
         "Послана команда управления мотором...",
         ""},
        {6, {}, {"&1:RESET:X"}, "Выполнен сброс ошибок носителя...", ""},
        {7, {}, {"%"}, "Послана команда экстренной остановки...", ""},
        {8,
         With([](auto &a) { a.FlagNo = 5; }),
         {"&1:READFLASH:X5"},
         "Не удалось прочитать флаг в носителе...",
         ""},
        {11, {}, {"&1:READ:RESETCOUNTER"}, "Получен счётчик перезапусков...", "counter 0"},
        {12, {}, {"&1:READ:VER"}, "Получена версия ПО носителя...", "version CTLSIM NOSIT 1.0"},
        {14, {}, {"&2:STOP:Y"}, "Захватчик остановлен...", ""},
        {18, {}, {"&2:WRITE:CHAIN=0"}, "Цепи захватчика остановлены...", ""},
        // The gripper's moves first ask the interlock: the carrier stands on the platform, so the
        // lift's state is read too.
        {22, {}, {"&1:STATE:X", "&3:STATE:ZA", "&2:WRITE:CHAIN=1"}, "Цепи захватчика включенв налево...", ""},
        {24, {}, {"&1:STATE:X", "&3:STATE:ZA", "&2:WRITE:CHAIN=2"}, "Цепи захватчика включенв направо...", ""},
        // Nothing to resume: the gripper answers "0", which is no success.
        {26, {}, {"&1:STATE:X", "&3:STATE:ZA", "&2:RESUME:Y"}, "Ошибка продолжения операции захватчика...", ""},
        {19, {}, {"&2:RESET:Y"}, "Выполнен сброс ошибок захватчика...", ""},
        {20, {}, {"%"}, "Послана команда экстренной остановки...", ""},
        {23, {}, {"&2:READ:RESETCOUNTER"}, "Получен счётчик перезапусков...", "counter 0"},
        {25, {}, {"&2:READ:VER"}, "Получена версия ПО захватчика...", "version CTLSIM ZAHVAT 1.0"},
        {27,
         With([](auto &a) { a.ReadName = "VER"; }),
         {"&2:READ:VER"},
         "Прочитано из захватчика...",
         "version CTLSIM ZAHVAT 1.0"},
        {32,
         With([](auto &a) { a.TargetFloor = 1; }),
         {"&1:STATE:X", "&2:STATE:Y", "&3:GO:F=1"},
         "Началось движение подъёмника...",
         ""},
        {28, {}, {"&3:STOP:Y"}, "Подъёмник остановлен...", ""},
        {29, {}, {"&3:RESET:Y"}, "Выполнен сброс ошибок подъёмника...", ""},
        {30, {}, {"%"}, "Послана команда экстренной остановки...", ""},
        {32, With([](auto &a) { a.TargetFloor = 3; }), {}, "Ошибка в задании этажа подъёмнику...", ""},
        {33,
         With([](auto &a) { a.PackText = "UNLOAD=0"; }),
         {"&3:PACK:UNLOAD=0"},
         "Началась операция распаковщика...",
         ""},
        {33,
         With([](auto &a) { a.PackText = "RESET"; }),
         {"&3:PACK:RESET"},
         "Началась операция распаковщика...",
         ""},
        {34,
         With([](auto &a) { a.MotorText = Drive0Move; }),
         {"&1:STATE:X", "&2:STATE:Y", std::string("&3:MOTORCMD:") + Drive0Move},
         "Послана команда управления мотором подъёмника...",
         ""},
        {28, {}, {"&3:STOP:Y"}, "Подъёмник остановлен...", ""},
        {29, {}, {"&3:RESET:Y"}, "Выполнен сброс ошибок подъёмника...", ""},
        {37, {}, {"&1:STATE:X", "&2:STATE:Y", "&3:GO:UPFLAG"}, "Началось движение до флага вверх...", ""},
        {28, {}, {"&3:STOP:Y"}, "Подъёмник остановлен...", ""},
        {29, {}, {"&3:RESET:Y"}, "Выполнен сброс ошибок подъёмника...", ""},
        {38, {}, {"&1:STATE:X", "&2:STATE:Y", "&3:GO:DOWNFLAG"}, "Началось движение до флага вниз...", ""},
        {28, {}, {"&3:STOP:Y"}, "Подъёмник остановлен...", ""},
        {29, {}, {"&3:RESET:Y"}, "Выполнен сброс ошибок подъёмника...", ""},
        {41, With([](auto &a) { a.WriteText = "KEY=5"; }), {"&3:WRITE:KEY=5"}, "Выполнена запись...", ""},
        {42,
         With([](auto &a) { a.ActuatorsText = "STOP"; }),
         {"&3:ACTUATORS:STOP"},
         "Команда выполнена успешно...",
         ""},
        {43, {}, {"&3:READ:RESETCOUNTER"}, "Получен счётчик перезапусков...", "counter 0"},
        {44, {}, {"&3:READ:VER"}, "Получена версия ПО подъёмника...", "version CTLSIM LIFT 1.0"},
        {35, {}, {"&3:MOTORANSWER:Z"}, "Получен ответ...", "drive answer"},
    };
    for (const Case &c : cases) {
        r.sim.ClearFrames();
        r.w->journal.Clear();
        EXPECT_EQ(r.Run(c.number, c.args), c.result) << c.number;
        if (c.requests == std::vector<std::string>{"%"}) // nothing answers it: wait for all three sockets
            r.sim.WaitFor([&] { return threadtest::CountIn(r.sim, 0, "%") == 3; }, 2000);
        EXPECT_EQ(r.Requests(), c.requests) << c.number;
        if (!c.window.empty()) {
            const auto lines = r.w->journal.Lines();
            ASSERT_FALSE(lines.empty()) << c.number;
            EXPECT_EQ(lines.back(), c.window) << c.number;
        }
    }
    // A number outside 1..44 does nothing at all.
    r.sim.ClearFrames();
    r.T().SetCommandResult("");
    EXPECT_EQ(r.Run(45), "");
    EXPECT_EQ(r.Run(0), "");
    EXPECT_TRUE(r.Requests().empty());
}

TEST(ManualCommands, GripperMotorGoesOutWithoutWaiting)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    r.sim.AddFault(Silence(Device::Gripper));
    MANUAL_COMMAND_ARGS a;
    a.MotorText = Drive2Stop;
    EXPECT_EQ(r.Run(15, a), "Послана команда управления мотором захватчика...");
    EXPECT_TRUE(r.sim.WaitFor(
        [&] { return threadtest::CountIn(r.sim, 2, "&2:MOTORCMD:" + a.MotorText) == 1; }, 2000));
    EXPECT_EQ(r.T().LastError, 0);
}

// The motor telegram's answer may come while the next request waits for its own: it is that
// telegram's, so the next request is neither sent again (a stop) nor given the motor's "1" for
// its value (a read, which takes any line of the gripper). Where the motor's answer never
// comes, the next request's own reply is its answer all the same, not the motor's late one.
TEST(ManualCommands, ALateAnswerOfTheGripperMotorIsNoAnswerToTheNextRequest)
{
    const struct {
        const char *name;
        int number;
        const char *word;
        const char *result;
        const char *prefix;
        std::vector<std::string> journal;
        bool motorAnswers;
    } cases[] = {
        {"stop", 14, "STOP", "Захватчик остановлен...", "&2:STOP:", {}, true},
        {"read", 27, "READ", "Прочитано из захватчика...", "&2:READ:", {"drum 0", "version 0"}, true},
        {"stop, no motor answer", 14, "STOP", "Захватчик остановлен...", "&2:STOP:", {}, false},
        {"read, no motor answer", 27, "READ", "Прочитано из захватчика...", "&2:READ:", {"drum 0", "version 0"},
         false},
    };
    const int motorLate = vexa3::test::ScaledMs(40);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // No idle lift poll while the case runs: its lines in the windows and its traffic are
        // the thread's own, not the two commands'. The replies' delays lie well inside the
        // reply wait, however late a loaded machine runs the simulator's thread: a reply past
        // the wait would send the request again.
        CONTROL_TIMING timing = threadtest::FastTiming();
        timing.FirstLiftPollAgeMs = 0;
        timing.IdleLiftPollMs = 3600 * 1000;
        timing.ReplyWaitMs = vexa3::test::ScaledMs(2000);
        ManualRig r;
        ASSERT_TRUE(r.Start(timing, false));
        TCarThread &t = r.T();
        if (c.motorAnswers) {
            ctlsim::FaultRule late;
            late.device = Device::Gripper;
            late.kind = ctlsim::FaultRule::Kind::Delay;
            late.command = "MOTORCMD";
            late.count = 1;
            late.delayMs = motorLate;
            r.sim.AddFault(late);
        } else {
            r.sim.AddFault(Silence(Device::Gripper, "MOTORCMD"));
        }
        ctlsim::FaultRule slow; // the next request's reply comes after the motor's would
        slow.device = Device::Gripper;
        slow.kind = ctlsim::FaultRule::Kind::Delay;
        slow.command = c.word;
        slow.count = 1;
        slow.delayMs = 3 * motorLate;
        r.sim.AddFault(slow);
        MANUAL_COMMAND_ARGS motor;
        motor.MotorText = Drive2Stop;
        ASSERT_TRUE(t.RunCommand(15, motor));
        MANUAL_COMMAND_ARGS next;
        next.ReadName = "DRUMCNT";
        ASSERT_TRUE(t.RunCommand(c.number, next));
        t.Start();
        ASSERT_TRUE(WaitUntil([&] { return t.GetCommandResult() == c.result; }, vexa3::test::ScaledMs(10000)))
            << t.GetCommandResult();
        EXPECT_EQ(threadtest::CountIn(r.sim, 2, "&2:MOTORCMD:"), 1);
        EXPECT_EQ(threadtest::CountIn(r.sim, 2, c.prefix), 1);
        EXPECT_EQ(r.w->journal.Lines(), c.journal);
        EXPECT_EQ(t.LastError, 0);
        ASSERT_TRUE(t.StopAndWait(5000));
    }
}

TEST(ManualCommands, FailureTextsOfSilentControllers)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::SilentTiming()));
    for (Device d : {Device::Carrier, Device::Gripper, Device::Lift})
        r.sim.AddFault(Silence(d));
    const std::vector<std::pair<int, std::string>> cases = {
        {2, "Не удалось остановить носитель..."},
        {3, "Ошибка команды управления мотором..."},
        {6, "Ошибка команды сброса ошибок носителя..."},
        {8, "Не удалось прочитать флаг в носителе..."},
        {9, "Не удалось прочитать флаг в носителе..."},
        {10, "Не удалось прочитать флаг в носителе..."},
        {11, "Не удалось послать команду..."},
        {12, "Не удалось послать команду..."},
        {14, "Не удалось остановить захватчик..."},
        {18, "Ошибка управления цепями захватчика..."},
        {19, "Ошибка команды сброса ошибок захватчика..."},
        {21, "Нет связи с носителем или подъёмником: движение захватчика запрещено..."}, // the carrier is silent too
        {22, "Нет связи с носителем или подъёмником: движение захватчика запрещено..."}, // the carrier is silent too
        {23, "Не удалось послать команду..."},
        {24, "Нет связи с носителем или подъёмником: движение захватчика запрещено..."}, // the carrier is silent too
        {25, "Не удалось послать команду..."},
        {26, "Нет связи с носителем или подъёмником: движение захватчика запрещено..."}, // the carrier is silent too
        {27, "Не удалось послать команду..."},
        {28, "Не удалось остановить подъёмник..."},
        {29, "Ошибка команды сброса ошибок подъёмника..."},
        {32, "Нет связи с носителем или захватчиком: движение подъёмника запрещено..."}, // the carrier is silent too
        {33, "Не удалось запустить операцию распаковщика..."},
        {34, "Не удалось послать команду..."}, // no drive telegram: nothing to check
        {35, "Не удалось послать команду..."},
        {37, "Нет связи с носителем или захватчиком: движение подъёмника запрещено..."}, // the carrier is silent too
        {38, "Нет связи с носителем или захватчиком: движение подъёмника запрещено..."}, // the carrier is silent too
        {40, "Не удалось прочитать настройки из подъёмника..."},
        {41, "Не удалось выполнить запись..."},
        {42, "Нет связи с носителем: движение актуаторов запрещено..."}, // the carrier is silent too
        {43, "Не удалось послать команду..."},
        {44, "Не удалось послать команду..."},
    };
    MANUAL_COMMAND_ARGS a;
    a.TargetFloor = 0;
    a.PackText = "LOAD=0";
    a.ReadName = "DRUMCNT";
    for (const auto &[number, text] : cases) {
        r.w->journal.Clear();
        EXPECT_EQ(r.Run(number, a), text) << number;
        // A failed read shows nothing in the value windows.
        for (const std::string &line : r.w->journal.Lines())
            EXPECT_TRUE(line.rfind("version", 0) != 0 && line.rfind("counter", 0) != 0 &&
                        line.rfind("drum", 0) != 0)
                << number << ": " << line;
    }
    // The link errors were recorded as well.
    const std::vector<int> codes = r.rig->model.Errors.Codes();
    for (int code : {200, 202, 204})
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
}

TEST(ManualCommands, GripperReadsFeedTheDrumGraphAndTheVersionWindow)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    MANUAL_COMMAND_ARGS a;
    a.ReadName = "DRUMCNT";
    EXPECT_EQ(r.Run(27, a), "Прочитано из захватчика...");
    EXPECT_EQ(r.w->journal.Lines(), (std::vector<std::string>{"drum 0", "version 0"}));
    // DRUMPOROG: the code difference of the set-up block back into centimetres over 100 cm.
    LT_CALIB lt;
    const int n = lt.PosToCode(140) - lt.PosToCode(100);
    const int m = static_cast<int>(lt.CodeToPos(lt.PosToCode(100) + n) - 100);
    r.T().Zahvat.DrumPorogValueSm = 40;
    ASSERT_TRUE(r.T().BuildGripperSetupBlock());
    ASSERT_TRUE(r.T().Exchange(2, "WRITE", "SETUP=" + BytesToHex(r.T().Zahvat.SetupBlock, 16), 1));
    r.w->journal.Clear();
    a.ReadName = "DRUMPOROG";
    EXPECT_EQ(r.Run(27, a), "Прочитано из захватчика...");
    EXPECT_EQ(r.T().StatusText, std::to_string(m) + " см (" + std::to_string(n) + ")");
    EXPECT_EQ(r.w->journal.Lines(), (std::vector<std::string>{"version " + r.T().StatusText}));
}

TEST(ManualCommands, PollsCallOnlyTheWindowsOfTheirDevice)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    r.Run(1);
    EXPECT_EQ(r.T().Progress, 1);
    EXPECT_EQ(r.w->journal.Lines(), (std::vector<std::string>{"carrier state 1", "panel carrier 1"}));
    r.w->journal.Clear();
    r.Run(13);
    EXPECT_EQ(r.w->journal.Lines(), (std::vector<std::string>{"gripper state 1", "panel gripper 1"}));
    r.w->journal.Clear();
    // An open lift set-up window makes the poll ask for the drive's answer.
    r.sim.ClearFrames();
    r.Run(31);
    EXPECT_EQ(r.w->journal.Lines(),
              (std::vector<std::string>{"lift state 1", "panel lift 1", "unpacker lift 1"}));
    EXPECT_EQ(r.Requests(), (std::vector<std::string>{"&3:STATE:ZA"}));
    // Closed windows are skipped; a failed poll still reaches the open ones.
    r.rig->windows.LiftSetup.Clear();
    r.rig->windows.FormRaspak.Clear();
    r.w->journal.Clear();
    r.sim.ClearFrames();
    r.sim.AddFault(Silence(Device::Lift));
    r.Run(31);
    EXPECT_EQ(r.T().Progress, 0);
    EXPECT_EQ(r.w->journal.Lines(), (std::vector<std::string>{"panel lift 0"}));
    EXPECT_EQ(r.Requests(), (std::vector<std::string>{"&3:STATE:Z"}));
}

TEST(ManualCommands, DriveAnswerOfAnExtendedLiftPollReachesTheLiftWindow)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    MANUAL_COMMAND_ARGS a;
    a.MotorText = "0200863100210D0000000099"; // read register 8461
    ASSERT_EQ(r.Run(34, a), "Послана команда управления мотором подъёмника...");
    ASSERT_TRUE(r.sim.WaitSimMs(100, 2000));
    r.w->journal.Clear();
    r.Run(31);
    const auto lines = r.w->journal.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "drive answer");
    EXPECT_EQ(r.w->lift.answer.substr(0, 2), "1D");
    EXPECT_EQ(r.T().DriveAnswerCopy(), r.w->lift.answer);
}

TEST(ManualCommands, CurrentSetpointIsWrittenThenTheDeviceGoes)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    r.rig->setup.UseActuators = true;
    r.rig->setup.DistXOnLift = 36;
    LT_CALIB lt;
    MANUAL_COMMAND_ARGS a;
    // An invalid record sends nothing.
    EXPECT_EQ(r.Run(4, a), "Ошибка в уставке носителя...");
    EXPECT_EQ(r.Run(16, a), "Ошибка в уставке захватчика...");
    EXPECT_TRUE(r.Requests().empty());

    // A flag far from the lift, the carrier standing away from it (its position read afresh):
    // no actuators needed.
    r.sim.SetCarrier(800, 0);
    ASSERT_TRUE(BuildCarrierSetpoint(7, 700, windowtest::TestProfile(0), a.Setpoint, lt));
    a.SetpointFlagPos = 700;
    r.sim.ClearFrames();
    EXPECT_EQ(r.Run(4, a), manual_text::GoToFlagDone);
    EXPECT_EQ(r.Requests(), (std::vector<std::string>{"&1:WRITE:USTR=" + SetpointBlockToHex(a.Setpoint.Right),
                                                      "&1:WRITE:USTL=" + SetpointBlockToHex(a.Setpoint.Left),
                                                      "&1:STATE:X", "&2:STATE:Y", "&1:GO:X"}));
    EXPECT_EQ(r.T().NositelCopy().Ustawka.NameText(), "X7");
    EXPECT_EQ(r.T().Nositel.FlagPos, 700);
    r.Run(2);

    // A flag at the lift with the actuators in: the setpoint is written, the carrier stays.
    ASSERT_TRUE(BuildCarrierSetpoint(1, 40, windowtest::TestProfile(0), a.Setpoint, lt));
    r.sim.SetActuatorsOut(false);
    r.Run(31);
    r.sim.ClearFrames();
    EXPECT_EQ(r.Run(4, a), manual_text::ActuatorsNeeded);
    EXPECT_EQ(r.Requests().size(), 5u); // USTR, USTL and the carrier's, the gripper's and the lift's states
    EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:GO"), 0);
    EXPECT_EQ(threadtest::CountIn(r.sim, 3, "&3:STATE"), 1); // read afresh before GO

    // The gripper also writes its GET word and goes with "Y".
    ASSERT_TRUE(BuildGripperSetpoint(3, 200, windowtest::TestProfile(1), true, a.Setpoint, lt));
    r.sim.ClearFrames();
    EXPECT_EQ(r.Run(16, a), "Команда начала операции  захватчика выполнена...");
    EXPECT_EQ(r.Requests(), (std::vector<std::string>{"&2:WRITE:USTR=" + SetpointBlockToHex(a.Setpoint.Right),
                                                      "&2:WRITE:USTL=" + SetpointBlockToHex(a.Setpoint.Left),
                                                      "&2:WRITE:GET=1", "&1:STATE:X", "&2:GO:Y"}));
}

TEST(ManualCommands, StoredFlagIsLoadedDrivenToAndReadBack)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    LT_CALIB lt;
    SETPOINT_RECORD rec;
    ASSERT_TRUE(BuildCarrierSetpoint(12, 800, windowtest::TestProfile(0), rec, lt));
    std::vector<uint8_t> bytes(SETPOINT_RECORD::Size);
    rec.ToBytes(bytes.data());
    r.sim.StoreFlashRecord(Device::Carrier, "X12", bytes);
    MANUAL_COMMAND_ARGS a;
    a.FlagNo = 12;

    EXPECT_EQ(r.Run(8, a), "Флаг в носителе успешно прочитан...");
    r.sim.ClearFrames();
    r.w->journal.Clear();
    EXPECT_EQ(r.Run(10, a), "Уставка прочитана командами READ UST");
    EXPECT_EQ(r.Requests(), (std::vector<std::string>{"&1:READFLASH:X12", "&1:READ:USTR", "&1:READ:USTL"}));
    EXPECT_EQ(r.w->journal.Lines(), (std::vector<std::string>{"carrier compare 12"}));
    EXPECT_EQ(SetpointBlockToHex(r.w->carrier.compared.Right), SetpointBlockToHex(rec.Right));
    EXPECT_EQ(SetpointBlockToHex(r.w->carrier.compared.Left), SetpointBlockToHex(rec.Left));

    // The carrier leaves the platform: the gripper must be home and the lift's actuators out for
    // that, by the states read before GO ("ZA" while the lift set-up window is open).
    ASSERT_TRUE(r.rig->setup.UseActuators);
    r.sim.SetActuatorsOut(true);
    r.sim.ClearFrames();
    EXPECT_EQ(r.Run(9, a), manual_text::GoToFlagDone);
    EXPECT_EQ(r.Requests(), (std::vector<std::string>{"&1:READFLASH:X12", "&1:STATE:X", "&2:STATE:Y",
                                                      "&3:STATE:ZA", "&1:GO:CARGO=1"}));
    r.Run(2);

    // No such record: the status says so, no error is raised.
    a.FlagNo = 13;
    r.rig->events.status.clear();
    EXPECT_EQ(r.Run(10, a), "Не удалось прочитать флаг в носителе...");
    EXPECT_EQ(r.rig->events.status, (std::vector<std::string>{"Нет уставки в носителе:X13"}));
    EXPECT_EQ(r.T().LastError, 0);

    // A reply that is no block clears the record again.
    a.FlagNo = 12;
    FaultRule key;
    key.device = Device::Carrier;
    key.kind = FaultRule::Kind::WrongKey;
    key.command = "READ";
    r.sim.AddFault(key);
    EXPECT_EQ(r.Run(10, a), "Не удалось прочитать уставку командой READ UST");
    EXPECT_FALSE(IsSetpointValid(r.T().NositelCopy().Ustawka));
}

TEST(ManualCommands, RefusalsWhileAStepRunsSpareTheStops)
{
    Rig rig("127.0.0.", 1);
    Windows w(rig.windows);
    w.OpenAll();
    TCarThread &t = *rig.thread;
    t.Ready = false; // a step runs
    MANUAL_COMMAND_ARGS stopMotor;
    stopMotor.MotorText = Drive2Stop;
    MANUAL_COMMAND_ARGS actuatorsStop;
    actuatorsStop.ActuatorsText = "STOP";
    int taken = 0;
    for (int n = 1; n <= TCarThread::MaxCommand; ++n) {
        const bool stop = n == 2 || n == 7 || n == 14 || n == 18 || n == 20 || n == 28 || n == 30;
        EXPECT_EQ(t.RunCommand(n), stop) << n;
        taken += stop;
        if (!stop) {
            EXPECT_EQ(t.GetCommandResult(), "Выполняется грузовая операция...") << n;
        }
    }
    for (int n : {3, 15, 34})
        EXPECT_TRUE(t.RunCommand(n, stopMotor)) << n;
    EXPECT_TRUE(t.RunCommand(42, actuatorsStop));
    EXPECT_EQ(t.QueuedCommands(), taken + 4);
    // The progress windows of the refused long commands were told.
    EXPECT_EQ(w.flash.state, "Выполняется грузовая операция...");
    EXPECT_EQ(w.flash.button, "Закрыть");
    EXPECT_EQ(w.flash.stateColour, FlashColourRed);
    EXPECT_EQ(w.update.label, "Выполняется грузовая операция...");
    EXPECT_TRUE(w.update.finished);
}

TEST(ManualCommands, ACommandDroppedInsideAStepTellsItsWindow)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    TCarThread &t = r.T();
    MANUAL_COMMAND_ARGS a;
    a.ProgressMax = 3;
    ASSERT_TRUE(t.RunCommand(17, a));
    ASSERT_TRUE(t.RunCommand(7));
    t.Ready = false;
    r.sim.ClearFrames();
    EXPECT_TRUE(t.ServePendingPack());
    EXPECT_EQ(t.QueuedCommands(), 0);
    r.sim.WaitFor([&] { return threadtest::CountIn(r.sim, 0, "%") == 3; }, 2000);
    EXPECT_EQ(r.w->flash.state, "Выполняется грузовая операция...");
    EXPECT_EQ(r.w->flash.button, "Закрыть");
    EXPECT_EQ(r.Requests(), (std::vector<std::string>{"%"})); // the stop went out, the write did not
    EXPECT_EQ(threadtest::CountIn(r.sim, 2, "&2:"), 0);
}

TEST(ManualCommands, PostedCommandsRunInTheThreadWithTheirArguments)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::FastTiming(), false));
    TCarThread &t = r.T();
    t.Args.TargetFloor = 2;
    ASSERT_TRUE(t.RunCommand(32));
    t.Args.TargetFloor = 0; // a later edit never reaches the posted command
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return t.GetCommandResult() == "Началось движение подъёмника..."; }));
    EXPECT_EQ(threadtest::CountIn(r.sim, 3, "&3:GO:F=2"), 1);
    EXPECT_EQ(threadtest::CountIn(r.sim, 3, "&3:GO:F=0"), 0);
    ASSERT_TRUE(t.StopAndWait(5000));
}

// The operator asks the chains to run and then stops them before the thread got to the start:
// the stop overtakes the start in the queue, and the start must then not run after it.
TEST(ManualCommands, AStopPostedAfterAMotionOverrulesIt)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::FastTiming(), false));
    TCarThread &t = r.T();
    ASSERT_TRUE(t.RunCommand(24)); // chains to the right
    ASSERT_TRUE(t.RunCommand(18)); // chains stop
    ASSERT_TRUE(t.RunCommand(25)); // asked after the stop: runs
    t.Start();
    ASSERT_TRUE(WaitUntil([&] { return t.GetCommandResult() == "Получена версия ПО захватчика..."; }));
    EXPECT_EQ(threadtest::CountIn(r.sim, 2, "&2:WRITE:CHAIN=0"), 1);
    EXPECT_EQ(threadtest::CountIn(r.sim, 2, "&2:WRITE:CHAIN=2"), 0);
    EXPECT_EQ(t.LastError, 0); // no fault of the controller
    ASSERT_TRUE(t.StopAndWait(5000));
}

// "%" on the wire is the emergency stop, "*" and "$" start a reply: a parameter text holding
// one of them is refused before anything is sent.
TEST(ManualCommands, ParameterTextsTheProtocolCannotCarryAreRefused)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    for (const std::string text : {"NAME=50%", "NAME=*1", "NAME=$2", "NAME=a:b"}) {
        r.sim.ClearFrames();
        EXPECT_EQ(r.Run(41, With([&](auto &a) { a.WriteText = text; })), manual_text::ParamsRefused) << text;
        EXPECT_EQ(r.Run(27, With([&](auto &a) { a.ReadName = text; })), manual_text::ParamsRefused) << text;
        EXPECT_EQ(r.Run(42, With([&](auto &a) { a.ActuatorsText = text; })), manual_text::ParamsRefused) << text;
        EXPECT_EQ(r.sim.FrameCount(), 0u) << text;
    }
    EXPECT_EQ(r.Run(41, With([](auto &a) { a.WriteText = "NAME=50"; })), "Выполнена запись...");
}

// The carrier drives onto the lift's platform only over extended actuators, by the lift's
// state read just before GO.
TEST(ManualCommands, CarrierMovesOntoTheLiftCheckTheActuatorsFreshly)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    r.rig->setup.UseActuators = true;
    r.rig->setup.DistXOnLift = 36;
    LT_CALIB lt;
    // Command 4: the last poll saw the actuators out, but they are in now.
    MANUAL_COMMAND_ARGS a;
    ASSERT_TRUE(BuildCarrierSetpoint(1, 40, windowtest::TestProfile(0), a.Setpoint, lt));
    r.sim.SetActuatorsOut(true);
    r.Run(31);
    r.sim.SetActuatorsOut(false);
    r.sim.ClearFrames();
    EXPECT_EQ(r.Run(4, a), manual_text::ActuatorsNeeded);
    EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:GO"), 0);
    EXPECT_EQ(threadtest::CountIn(r.sim, 3, "&3:STATE"), 1);
    // Command 9 to a stored flag while the carrier stands on the platform: no GO either.
    SETPOINT_RECORD rec;
    ASSERT_TRUE(BuildCarrierSetpoint(12, 800, windowtest::TestProfile(0), rec, lt));
    std::vector<uint8_t> bytes(SETPOINT_RECORD::Size);
    rec.ToBytes(bytes.data());
    r.sim.StoreFlashRecord(Device::Carrier, "X12", bytes);
    r.sim.SetCarrier(36, 0);
    r.Run(1);
    MANUAL_COMMAND_ARGS flag;
    flag.FlagNo = 12;
    r.sim.ClearFrames();
    EXPECT_EQ(r.Run(9, flag), manual_text::ActuatorsNeeded);
    EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:GO"), 0);
    // With the actuators out both go.
    r.sim.SetActuatorsOut(true);
    EXPECT_EQ(r.Run(9, flag), manual_text::GoToFlagDone);
    r.Run(2);
}

// Going to a flag (command 4) crosses the platform's edge, DistXOnLift + 10 = 46 cm, when the
// setpoint's way reaches the platform or its edge, or when the carrier stands there: with the
// actuators in the setpoint is written and the carrier stays. A flag's stop is its position
// less 36 (the exact-stop sensor's offset); coming from beyond it the carrier may run on to the
// left stop code, 50 cm nearer the lift with the profile used here, when it misses the flag.
TEST(ManualCommands, GoingToAFlagAcrossThePlatformsEdgeNeedsTheActuatorsOut)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    r.rig->setup.UseActuators = true;
    ASSERT_EQ(r.rig->setup.DistXOnLift, 36);
    r.sim.SetLiftFloor(0);
    r.sim.SetActuatorsOut(false);
    const LT_CALIB lt = r.T().NositelCopy().Lt; // the simulator's calibration
    const struct {
        const char *name;
        double atCm;
        int flagPos;
        bool goes;
    } rows[] = {
        {"a stop between the lift's flag and the edge", 200, 76, false},
        {"a stop at the edge", 200, 82, false},
        {"a stop clear whose way reaches the platform", 200, 110, false},
        {"a stop clear whose way ends between the lift's flag and the edge", 200, 128, false},
        {"a stop clear whose way ends at the edge", 200, 132, false},
        {"a stop clear whose way ends just clear", 300, 134, true},
        {"a stop clear, the carrier at the edge", 46, 200, false},
        {"a stop clear, the carrier on the platform", 40, 200, false},
        {"a stop clear, the carrier clear", 300, 200, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        r.sim.SetCarrier(row.atCm, 0); // where the thread last saw it is the last row's place
        MANUAL_COMMAND_ARGS a;
        ASSERT_TRUE(BuildCarrierSetpoint(7, row.flagPos, windowtest::TestProfile(0), a.Setpoint, lt));
        r.sim.ClearFrames();
        r.w->journal.Clear();
        const std::string result = r.Run(4, a);
        EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:WRITE:USTL="), 1);
        if (row.goes) {
            EXPECT_EQ(result, manual_text::GoToFlagDone);
            EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:GO:X"), 1);
            ASSERT_TRUE(r.sim.WaitFor([&] { return !r.sim.Carrier().moving; }, 10000));
            EXPECT_NEAR(r.sim.Carrier().positionCm, row.flagPos - 36, 1.0);
        } else {
            EXPECT_EQ(result, manual_text::ActuatorsNeeded);
            EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:GO"), 0);
            EXPECT_FALSE(r.sim.Carrier().moving);
            const auto lines = r.w->journal.Lines();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("carrier refusal ") + result), 1)
                << ::testing::PrintToString(lines);
        }
        threadtest::ExpectNoOracleFlags(r.sim, row.name);
        r.sim.ClearViolations();
    }
}

namespace
{

// A hand move of the carrier's drive (address 1) at 1 % of its speed, ramp 1000 ms:
// negative is towards the lift.
std::string HandMove(double percent)
{
    SEW_PD t(1);
    t.Set(percent, 1000);
    return t.ToHex();
}

// A site with actuators, drawn in.
void ActuatorsIn(ManualRig &r)
{
    r.rig->setup.UseActuators = true;
    r.sim.SetActuatorsOut(false);
}

} // namespace

// A hand move towards the lift with the actuators in: near the platform it never starts, from
// further away it runs and is stopped before it gets there; with the actuators out it goes.
TEST(ManualCommands, HandMovesTowardsTheLiftStopShortOfThePlatformWithTheActuatorsIn)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    ActuatorsIn(r);
    const std::string towards = HandMove(-1.0);

    for (double at : {36.0, 46.0, 48.0}) {
        r.sim.SetCarrier(at, 0);
        r.sim.ClearFrames();
        EXPECT_EQ(r.Run(3, With([&](auto &a) { a.MotorText = towards; })), manual_text::ActuatorsNeeded) << at;
        EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:MOTORCMD"), 0) << at;
    }

    r.sim.SetCarrier(90, 0);
    EXPECT_EQ(r.Run(3, With([&](auto &a) { a.MotorText = towards; })), manual_text::ActuatorsNeeded);
    const ctlsim::CarrierView stopped = r.sim.Carrier();
    EXPECT_FALSE(stopped.moving);
    EXPECT_GT(stopped.positionCm, 46.0);
    EXPECT_LT(stopped.positionCm, 89.0); // it did move

    // Away from the lift it is watched too, and with nothing else to stop it ends at the move limit.
    const double from = r.sim.Carrier().positionCm;
    EXPECT_EQ(r.Run(3, With([&](auto &a) { a.MotorText = HandMove(1.0); })),
              "Послана команда управления мотором...");
    EXPECT_FALSE(r.sim.Carrier().moving);
    EXPECT_GT(r.sim.Carrier().positionCm, from + 1); // it did move

    // With the actuators out it goes, and ends on the lift's flag (36 cm).
    r.sim.SetActuatorsOut(true);
    r.sim.SetCarrier(38, 0);
    r.sim.ClearFrames();
    EXPECT_EQ(r.Run(3, With([&](auto &a) { a.MotorText = towards; })), "Послана команда управления мотором...");
    EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:MOTORCMD:" + towards), 1);
    EXPECT_FALSE(r.sim.Carrier().moving);
    EXPECT_GE(r.sim.Carrier().positionCm, 35.0);
    r.Run(3, With([](auto &a) { a.MotorText = Drive1Stop; }));
}

// The platform's edge is DistXOnLift + 10 = 46 cm (the simulator's too). A hand move that
// starts on the platform or at its edge, whichever way it goes, or that would cross the edge
// towards the lift, needs the actuators out: it is refused, or stopped short of the edge, and
// the reason reaches the windows that post hand moves. What crosses nothing goes; towards the
// lift over extended actuators the move ends on the lift's flag (36 cm).
TEST(ManualCommands, HandMovesNeverCrossThePlatformsEdgeWithTheActuatorsIn)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    r.rig->setup.UseActuators = true;
    ASSERT_EQ(r.rig->setup.DistXOnLift, 36);
    r.sim.SetLiftFloor(0);
    enum Outcome { Refused, Goes, StopsShort, EndsOnTheLift };
    const struct {
        const char *name;
        double atCm;
        double percent; // of the drive's speed; negative towards the lift
        bool actuatorsOut;
        Outcome outcome;
    } rows[] = {
        {"on the platform, away", 36, 1.0, false, Refused},
        {"on the platform, towards", 36, -1.0, false, Refused},
        {"on the platform, away at full hand speed", 40, 10.0, false, Refused},
        {"at the edge, away", 46, 1.0, false, Refused},
        {"at the edge, towards", 46, -1.0, false, Refused},
        {"just clear, towards", 48, -1.0, false, Refused},
        {"just clear, away", 47, 1.0, false, Goes},
        {"clear, away", 90, 1.0, false, Goes},
        {"clear, towards", 90, -1.0, false, StopsShort},
        {"clear, towards at full hand speed", 400, -10.0, false, StopsShort},
        {"on the platform, away, actuators out", 36, 1.0, true, Goes},
        {"at the edge, towards, actuators out", 46, -1.0, true, EndsOnTheLift},
        {"clear, towards, actuators out", 60, -1.0, true, EndsOnTheLift},
    };
    const std::string refusal = manual_text::ActuatorsNeeded;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        r.sim.SetActuatorsOut(row.actuatorsOut);
        r.sim.SetCarrier(row.atCm, 0);
        r.sim.ClearFrames();
        r.w->journal.Clear();
        const std::string move = HandMove(row.percent);
        const std::string result = r.Run(3, With([&](auto &a) { a.MotorText = move; }));
        const ctlsim::CarrierView after = r.sim.Carrier();
        const auto lines = r.w->journal.Lines();
        const bool told = std::count(lines.begin(), lines.end(), "carrier refusal " + refusal) == 1 &&
                          std::count(lines.begin(), lines.end(), "panel refusal " + refusal) == 1;
        switch (row.outcome) {
        case Refused:
            EXPECT_EQ(result, refusal);
            EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:MOTORCMD"), 0);
            EXPECT_FALSE(after.moving);
            EXPECT_TRUE(told) << ::testing::PrintToString(lines);
            break;
        case Goes: // watched on its way, it ends at the move limit
            EXPECT_EQ(result, "Послана команда управления мотором...");
            EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:MOTORCMD:" + move), 1);
            EXPECT_FALSE(after.moving);
            EXPECT_GT(after.positionCm, row.atCm + 1); // it did move
            EXPECT_FALSE(told);
            break;
        case StopsShort:
            EXPECT_EQ(result, refusal);
            EXPECT_FALSE(after.moving);
            EXPECT_GT(after.positionCm, 46.0);
            EXPECT_LT(after.positionCm, row.atCm - 1); // it did move
            EXPECT_TRUE(told) << ::testing::PrintToString(lines);
            break;
        case EndsOnTheLift:
            EXPECT_EQ(result, "Послана команда управления мотором...");
            EXPECT_EQ(threadtest::CountIn(r.sim, 1, "&1:MOTORCMD:" + move), 1);
            EXPECT_FALSE(after.moving);
            EXPECT_GE(after.positionCm, 35.0);
            EXPECT_LT(after.positionCm, 39.0);
            EXPECT_FALSE(told);
            break;
        }
        threadtest::ExpectNoOracleFlags(r.sim, row.name);
        r.sim.ClearViolations();
    }
}

// A guarded hand move that nothing stops (no window's dead-man count) ends at the move limit.
TEST(ManualCommands, AGuardedHandMoveEndsAtTheMoveLimit)
{
    ManualRig r;
    CONTROL_TIMING timing = threadtest::FastTiming();
    timing.MoveLimitMs = vexa3::test::ScaledMs(500);
    ASSERT_TRUE(r.Start(timing));
    ActuatorsIn(r);
    r.sim.SetCarrier(2000, 0);
    EXPECT_EQ(r.Run(3, With([](auto &a) { a.MotorText = HandMove(-1.0); })), "Послана команда управления мотором...");
    EXPECT_FALSE(r.sim.Carrier().moving);
    EXPECT_GT(r.sim.Carrier().positionCm, 1000.0);
    EXPECT_LT(r.sim.Carrier().positionCm, 2000.0);
}

// While a guarded hand move runs, its stop goes out at once and ends it; any other command
// that comes due stops the carrier first, so that no move runs on unwatched.
TEST(ManualCommands, AGuardedHandMoveEndsAtItsStopOrAtTheNextCommand)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    ActuatorsIn(r);
    const std::string towards = HandMove(-1.0);
    for (const int next : {3, 12}) {
        r.sim.SetCarrier(2000, 0);
        std::thread poster([&] {
            r.sim.WaitFor([&] { return r.sim.Carrier().moving; }, 5000);
            r.T().RunCommand(next, With([&](auto &a) { a.MotorText = Drive1Stop; }));
        });
        EXPECT_EQ(r.Run(3, With([&](auto &a) { a.MotorText = towards; })), "Послана команда управления мотором...")
            << next;
        poster.join();
        EXPECT_FALSE(r.sim.Carrier().moving) << next;
        EXPECT_GT(r.sim.Carrier().positionCm, 1000.0) << next;
        EXPECT_EQ(r.T().QueuedCommands(), next == 3 ? 0 : 1) << next;
        MANUAL_COMMAND_ARGS none;
        if (next != 3)
            r.Run(12, none); // what was due still runs
    }
}

// The lift moves only with the carrier wholly on its platform (the gripper home) or wholly
// clear of its way; a stop of its drive always goes.
TEST(ManualCommands, LiftMovesWaitForTheCarrierOutOfTheWay)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    const std::string liftMove = "0200050006066609C4AC"; // the lift's drive, 10 %
    const std::vector<std::pair<int, MANUAL_COMMAND_ARGS>> moves = {
        {32, With([](auto &a) { a.TargetFloor = 1; })},
        {37, {}},
        {38, {}},
        {34, With([&](auto &a) { a.MotorText = liftMove; })},
    };
    const std::string blocked = "Носитель в зоне подъёмника: движение подъёмника запрещено...";
    for (double at : {47.0, 100.0, 259.0}) {
        r.sim.SetCarrier(at, 0);
        for (const auto &[number, args] : moves) {
            r.sim.ClearFrames();
            EXPECT_EQ(r.Run(number, args), blocked) << number << " at " << at;
            EXPECT_EQ(r.Requests(), std::vector<std::string>{"&1:STATE:X"}) << number << " at " << at;
        }
    }
    r.sim.SetCarrier(100, 0);
    r.sim.ClearFrames();
    SEW_PD liftStop(0);
    liftStop.Stop(0, 1500);
    EXPECT_EQ(r.Run(34, With([&](auto &a) { a.MotorText = liftStop.ToHex(); })),
              "Послана команда управления мотором подъёмника...");
    EXPECT_EQ(r.Requests(), std::vector<std::string>{"&3:MOTORCMD:" + liftStop.ToHex()});

    // The gripper out over a floor place while the carrier stands on the platform.
    r.sim.SetCarrier(36, 0);
    r.sim.SetGripperPosition(150);
    EXPECT_EQ(r.Run(32, moves[0].second), "Захватчик не на носителе: движение подъёмника запрещено...");
    EXPECT_EQ(threadtest::CountIn(r.sim, 3, "&3:GO"), 0);
    // Both home flags stuck on while the rangefinder shows the gripper 20 cm out: it is not home.
    r.sim.SetHomeFlagsStuck(true);
    r.sim.SetGripperPosition(56);
    r.w->journal.Clear();
    EXPECT_EQ(r.Run(32, moves[0].second), "Захватчик не на носителе: движение подъёмника запрещено...");
    EXPECT_EQ(threadtest::CountIn(r.sim, 3, "&3:GO"), 0);
    const auto told = r.w->journal.Lines();
    EXPECT_EQ(std::count(told.begin(), told.end(),
                         "lift refusal Захватчик не на носителе: движение подъёмника запрещено..."),
              1);
    EXPECT_EQ(std::count(told.begin(), told.end(),
                         "panel refusal Захватчик не на носителе: движение подъёмника запрещено..."),
              1);
    r.sim.SetHomeFlagsStuck(false);
    r.sim.SetGripperPosition(36);

    // The carrier silent: its position is not known. The lift silent: the move fails.
    r.sim.AddFault(Silence(Device::Carrier));
    EXPECT_EQ(r.Run(37, {}), "Нет связи с носителем или захватчиком: движение подъёмника запрещено...");
    r.sim.ClearFaults();
    r.sim.AddFault(Silence(Device::Lift));
    EXPECT_EQ(r.Run(32, moves[0].second), "Не удалось начать движение подъёмника...");
    EXPECT_EQ(r.Run(37, {}), manual_text::NoCommand);
    r.sim.ClearFaults();

    // Wholly clear and wholly on: the lift goes.
    for (double at : {261.0, 36.0}) {
        r.sim.SetCarrier(at, 0);
        r.sim.SetLiftFloor(0);
        EXPECT_EQ(r.Run(32, moves[0].second), "Началось движение подъёмника...") << at;
        r.Run(28);
        r.Run(29);
    }
}
