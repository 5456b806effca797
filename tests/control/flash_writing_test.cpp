// Writing all flags into flash, the set-up blocks, the lift's speed settings and the lift's
// firmware update, against the simulator.

#include "control/adam_protocol.h"
#include "control/manual_commands.h"
#include "control/manual_rig.h"
#include "support/temp_dir.h"

#include <chrono>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

using namespace manualtest;

namespace
{

// Keeps the lines that start with one of the prefixes, in their original order, so that a test can
// compare part of the journal without listing unrelated entries.
std::vector<std::string> Only(const std::vector<std::string> &lines, const std::vector<std::string> &prefixes)
{
    std::vector<std::string> out;
    for (const std::string &l : lines)
        for (const std::string &p : prefixes)
            if (l.rfind(p, 0) == 0) {
                out.push_back(l);
                // Without this, a line matching two prefixes would be added twice.
                break;
            }
    return out;
}

// Turns a record into the byte form in which the simulator hands out stored flash records, so the
// two can be compared directly. The vector gets its full size first because ToBytes writes through
// a bare pointer.
std::vector<uint8_t> Bytes(const SETPOINT_RECORD &r)
{
    std::vector<uint8_t> b(SETPOINT_RECORD::Size);
    r.ToBytes(b.data());
    return b;
}

// Counts the requests that start with the prefix. Repeated tries count separately, which is what
// the test of the cut link relies on.
int CountPrefix(const std::vector<std::string> &requests, const std::string &prefix)
{
    int n = 0;
    for (const std::string &r : requests)
        n += r.rfind(prefix, 0) == 0;
    return n;
}

// The flag-writing commands take the number of flags from ProgressMax; the other arguments keep
// their defaults.
MANUAL_COMMAND_ARGS Flags(int count)
{
    MANUAL_COMMAND_ARGS a;
    a.ProgressMax = count;
    return a;
}

} // namespace

TEST(FlashWriting, TwelveGripperFlagsInOrderThenSetupThenTheCallback)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    std::vector<uint8_t> setupAtCallback;
    size_t framesAtCallback = 0;
    r.w->gripper.onFlagsWritten = [&] {
        // Taken inside the callback, not after the run: this shows that the controller already
        // held the set-up block when the window was told of success.
        r.sim.SetupBlock(Device::Gripper, &setupAtCallback);
        framesAtCallback = r.Requests().size();
    };
    EXPECT_EQ(r.Run(17, Flags(12)), manual_text::GripperFlagsWritten);

    // What the window should see: for each flag a request for its PUT record and then its GET
    // record, and one final notice, 25 lines in total.
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        expected.push_back("PUT " + std::to_string(i));
        expected.push_back("GET " + std::to_string(i));
    }
    expected.push_back("gripper flags written");
    EXPECT_EQ(Only(r.w->journal.Lines(), {"PUT", "GET", "gripper", "carrier", "speeds"}), expected);

    // Frames: the erase, per flag PUT then GET (USTR, USTL, GET, RECFLASH), the set-up block last.
    const std::vector<std::string> req = r.Requests();
    // One erase, 12 flags of 8 frames and one set-up block make 98 frames. In a frame, &2
    // addresses the gripper, &1 the carrier and &3 the lift.
    ASSERT_EQ(req.size(), 1u + 12 * 8 + 1);
    EXPECT_EQ(req.front(), "&2:CLEARFLASH:Z");
    for (int i = 0; i < 12; ++i) {
        const std::string stop = std::to_string(windowtest::GripperWindow::Stop(i));
        // Flag i starts at frame 1 + 8 * i, after the erase. Flag 2 starts at 17, so its PUT is
        // stored by frame 20 and its GET by frame 24.
        const size_t at = 1 + 8 * static_cast<size_t>(i);
        EXPECT_EQ(req[at + 2], "&2:WRITE:GET=0");
        EXPECT_EQ(req[at + 3], "&2:RECFLASH:Y=Y" + stop + "PUT");
        EXPECT_EQ(req[at + 6], "&2:WRITE:GET=1");
        EXPECT_EQ(req[at + 7], "&2:RECFLASH:Y=Y" + stop + "GET");
    }
    EXPECT_EQ(req.back(), "&2:WRITE:SETUP=0000102704037B0C24000C256A016219");
    // Equal counts mean that nothing was sent after the callback.
    EXPECT_EQ(framesAtCallback, req.size());
    EXPECT_EQ(BytesToHex(setupAtCallback.data(), setupAtCallback.size()), "0000102704037B0C24000C256A016219");

    // The flash holds exactly what the window built.
    const auto names = r.sim.FlashNames(Device::Gripper);
    // Two records for each of the 12 flags, one ending in PUT and one in GET.
    ASSERT_EQ(names.size(), 24u);
    // The window keeps the records it built, so the comparison runs from its source to the
    // simulator's flash, byte for byte.
    for (const auto &[name, record] : r.w->gripper.built) {
        std::vector<uint8_t> stored;
        ASSERT_TRUE(r.sim.FlashRecord(Device::Gripper, name, &stored)) << name;
        EXPECT_EQ(stored, Bytes(record)) << name;
    }
    EXPECT_EQ(r.w->flash.erase, "Состояние: Очистка памяти выполнена...");
    EXPECT_EQ(r.w->flash.eraseColour, FlashColourGreen);
    EXPECT_EQ(r.w->flash.state, "Состояние: Все настройки успешно записаны...");
    EXPECT_EQ(r.w->flash.stateColour, FlashColourGreen);
    EXPECT_EQ(r.w->flash.button, "Закрыть");
    EXPECT_EQ(r.w->flash.position, r.w->flash.maximum);
    EXPECT_EQ(r.rig->events.status.back(), "Настройки захватчика записаны ...");
}

TEST(FlashWriting, ClosingTheWindowStopsBeforeTheNextFlag)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    // The simulated window closes when this progress text appears, which is in the middle of flag
    // 6: its PUT is being written and its GET is still to come.
    r.w->flash.closeOn = "запись флага 6 из 12...Уставка: Y6PUT";
    EXPECT_EQ(r.Run(17, Flags(12)), manual_text::GripperFlagsFailed);
    // Flag 6 was under way when the window closed and is written whole; flag 7 is not begun.
    const auto names = r.sim.FlashNames(Device::Gripper);
    // Six whole flags with two records each. An odd number here would mean that a flag was left
    // half written.
    EXPECT_EQ(names.size(), 12u);
    for (int i = 0; i < 6; ++i) {
        const std::string stop = std::to_string(windowtest::GripperWindow::Stop(i));
        EXPECT_TRUE(r.sim.FlashRecord(Device::Gripper, "Y" + stop + "PUT", nullptr)) << stop;
        EXPECT_TRUE(r.sim.FlashRecord(Device::Gripper, "Y" + stop + "GET", nullptr)) << stop;
    }
    const auto req = r.Requests();
    EXPECT_EQ(req.back(), "&2:RECFLASH:Y=Y6GET");
    // The set-up block closes a complete write, so an interrupted one must not send it.
    EXPECT_EQ(CountPrefix(req, "&2:WRITE:SETUP"), 0);
    EXPECT_EQ(Only(r.w->journal.Lines(), {"gripper flags"}).size(), 0u);
    // Never a success: the operator learns the flash is incomplete.
    EXPECT_EQ(r.rig->events.status.back(),
              "Запись флагов прервана: память контроллера записана не полностью...");
}

TEST(FlashWriting, AFlagThatCannotBeBuiltLeavesTheFlashAsItWas)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    SETPOINT_RECORD old;
    ASSERT_TRUE(BuildCarrierSetpoint(99, 900, windowtest::TestProfile(0), old, LT_CALIB()));
    // A record left from earlier in the carrier's flash. It is the witness of this test: if the
    // erase were sent before the flags had been built, X99 would be gone.
    r.sim.StoreFlashRecord(Device::Carrier, "X99", Bytes(old));

    // Both rows fail at the same flag. When the window can supply the frame, the message names its
    // stop and speed; otherwise it gives just the flag's number, counted from 1, so index 2
    // becomes 3.
    struct Case {
        bool hasFrame;
        std::string state;
    } cases[] = {
        {true, "Состояние: ошибка получения флага остановки 22 (Быстрый)..."},
        {false, "Состояние: ошибка получения флага 3..."},
    };
    for (const Case &c : cases) {
        r.sim.ClearFrames();
        r.w->journal.Clear();
        r.w->carrier.failAt = 2;
        r.w->carrier.hasFrame = c.hasFrame;
        EXPECT_EQ(r.Run(5, Flags(4)), manual_text::CarrierFlagsFailed);
        EXPECT_EQ(r.w->flash.state, c.state);
        EXPECT_EQ(r.w->flash.stateColour, FlashColourRed);
        EXPECT_EQ(r.w->flash.button, "Закрыть");
        // The set-points are built one after another before anything is sent. The third fails, the
        // fourth is not asked for, and the frame is fetched just for the error message.
        EXPECT_EQ(Only(r.w->journal.Lines(), {"carrier"}),
                  (std::vector<std::string>{"carrier setpoint 0", "carrier setpoint 1", "carrier setpoint 2",
                                            "carrier frame 2"}));
        EXPECT_TRUE(r.Requests().empty());
        EXPECT_EQ(r.sim.FlashNames(Device::Carrier), std::vector<std::string>{"X99"});
    }

    // A window closed before the erase: nothing is sent either.
    r.w->carrier.failAt = -1;
    r.rig->windows.FormToAdam.Clear();
    r.sim.ClearFrames();
    EXPECT_EQ(r.Run(5, Flags(4)), manual_text::CarrierFlagsFailed);
    EXPECT_TRUE(r.Requests().empty());
    EXPECT_EQ(r.sim.FlashNames(Device::Carrier), std::vector<std::string>{"X99"});
}

TEST(FlashWriting, CarrierFlagsAndItsSetupBlock)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    LT_CALIB ltx;
    ASSERT_TRUE(ltx.SetCalibrationValues(3176, 18, 8554, 244));
    {
        // The records are shared with the control thread, so the calibration is copied under their
        // lock. The inner block releases the lock before the command runs.
        auto hold = r.T().RecordsLock();
        r.T().Nositel.Lt.CopyCalibration(ltx);
    }
    windowtest::CarrierWindow carrier(r.w->journal, ltx);
    // Registers a window that uses the same calibration as the records. It is a local object, so
    // it must be withdrawn again at the end of the test.
    r.rig->windows.NositelSetup.Set(&carrier);
    r.rig->setup.DistXOnLift = 36;
    r.rig->model.VFromLift = 15;
    r.rig->model.NositelUseDrum = false;

    EXPECT_EQ(r.Run(5, Flags(3)), manual_text::CarrierFlagsWritten);
    const auto req = r.Requests();
    // A carrier flag takes three frames against the gripper's eight: two writes and one RECFLASH.
    // With the erase and the set-up block, three flags make 11. Index 3 is therefore the RECFLASH
    // of the first flag.
    ASSERT_EQ(req.size(), 1u + 3 * 3 + 1);
    EXPECT_EQ(req.front(), "&1:CLEARFLASH:X");
    EXPECT_EQ(req[3], "&1:RECFLASH:X=X20");
    // The words are stored low byte first. The calibration set above can be found in the block:
    // 680C is 3176, 1200 is 18, 6A21 is 8554 and F400 is 244. Before them, 150E is 0x0E15, the
    // laser code for the 36 cm set as DistXOnLift.
    EXPECT_EQ(req.back(), "&1:WRITE:SETUP=EB2F9F26150E680C12006A21F4009909");
    EXPECT_EQ(r.sim.FlashNames(Device::Carrier).size(), 3u);
    for (const auto &[name, record] : carrier.built) {
        std::vector<uint8_t> stored;
        ASSERT_TRUE(r.sim.FlashRecord(Device::Carrier, name, &stored)) << name;
        EXPECT_EQ(stored, Bytes(record)) << name;
    }
    // The flags-written call goes to the carrier window only.
    EXPECT_EQ(Only(r.w->journal.Lines(), {"carrier flags", "gripper flags", "speeds"}),
              std::vector<std::string>{"carrier flags written"});
    // The carrier's flag position ends on that of the last flag written, index 2 of three.
    EXPECT_EQ(r.T().Nositel.FlagPos, windowtest::CarrierWindow::Position(2));

    // No flags: the erase and the set-up block only; the drum bit and a speed out of range.
    r.rig->model.NositelUseDrum = true;
    r.rig->model.VFromLift = 60;
    r.sim.ClearFrames();
    EXPECT_EQ(r.Run(5, Flags(0)), manual_text::CarrierFlagsWritten);
    // Compared with the first run, just the last byte changes, from 09 to 89, which is the drum
    // bit 0x80. The speed of 60 leaves no trace in the block, because it is replaced by 15, in the
    // model as well.
    EXPECT_EQ(r.Requests(), (std::vector<std::string>{"&1:CLEARFLASH:X",
                                                      "&1:WRITE:SETUP=EB2F9F26150E680C12006A21F4009989"}));
    EXPECT_EQ(r.rig->model.VFromLift, 15);
    // With zero flags the erase still runs, so the three records of the first run are gone.
    EXPECT_TRUE(r.sim.FlashNames(Device::Carrier).empty());
    // The window is destroyed before the rig, which must not be left holding a pointer to it.
    r.rig->windows.NositelSetup.Clear(&carrier);
}

// The carrier's link cut while its flags are written: the write is given up after a few
// tries, not the fifty (or twenty silent ones) a slow controller gets; meanwhile the status
// bar's text (the command's result) says what runs, never the previous write's outcome.
TEST(FlashWriting, ALinkCutDuringTheWriteIsGivenUpAtOnceAndTheStatusSaysWhatRuns)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::SilentTiming()));
    LT_CALIB ltx;
    ASSERT_TRUE(ltx.SetCalibrationValues(3176, 18, 8554, 244));
    windowtest::CarrierWindow carrier(r.w->journal, ltx);
    r.rig->windows.NositelSetup.Set(&carrier);
    // A run without a fault comes first, so the failure below can be put down to the cut link
    // alone.
    ASSERT_EQ(r.Run(5, Flags(3)), manual_text::CarrierFlagsWritten);

    std::vector<std::string> states, results;
    // Stores the window's text and the command's result at the same moment. Comparing the two
    // lists afterwards shows that the status bar kept step with the window at each change.
    r.w->flash.onState = [&](const std::string &text) {
        states.push_back(text);
        results.push_back(r.T().GetCommandResult());
    };
    r.sim.ClearFrames();
    // The parameter is matched from its start, so USTR is enough to hit the write whatever value
    // follows. The erase does not match and still succeeds.
    r.sim.AddFault(Silence(Device::Carrier, "WRITE", "USTR"));
    EXPECT_EQ(r.Run(5, Flags(3)), manual_text::CarrierFlagsFailed);
    // The first flag's set-point found no answer: three tries, and nothing after them.
    const auto req = r.Requests();
    EXPECT_EQ(CountPrefix(req, "&1:WRITE:USTR"), 3) << req.size() << " requests";
    EXPECT_EQ(CountPrefix(req, "&1:RECFLASH"), 0);
    EXPECT_EQ(r.w->flash.state, "Состояние: не удалось записать в носитель флаг 1...");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), "Состояние: запись флага 1 из 3...");
    EXPECT_EQ(results, states);
    // The handler refers to the local lists, so it is removed before they go out of scope.
    r.w->flash.onState = nullptr;
    r.rig->windows.NositelSetup.Clear(&carrier);
}

TEST(FlashWriting, FailuresOfTheControllerEndWithTheirTexts)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::SilentTiming()));
    // Each row fills one of the two texts; the empty one tells the loop which label not to check.
    // A silent SETUP is reported in the erase label, a refused one in the state label. The texts
    // for a silent PUT and a silent GET are not the same string, and the comparison is exact.
    struct Case {
        FaultRule::Kind kind;
        std::string command, params;
        std::string erase, state;
    } cases[] = {
        {FaultRule::Kind::Silence, "CLEARFLASH", "", "Состояние: Нет ответа от захватчика...", ""},
        {FaultRule::Kind::Refuse, "CLEARFLASH", "", "Состояние: Захватчик не смог очистить память...", ""},
        {FaultRule::Kind::Silence, "RECFLASH", "Y=Y2PUT", "",
         "Состояние: Нет ответа от захватчик на команду записи в память..."},
        {FaultRule::Kind::Silence, "RECFLASH", "Y=Y1GET", "",
         "Состояние: Нет ответа от захватчика на команду записи в память..."},
        {FaultRule::Kind::Refuse, "RECFLASH", "", "", "Состояние: Захватчик не смог записать в память..."},
        {FaultRule::Kind::Refuse, "WRITE", "GET=1", "",
         "Состояние: не удалось записать в захватчик флаг 1...GET"},
        {FaultRule::Kind::Silence, "WRITE", "SETUP", "Состояние: Нет ответа от захватчика на запись SETUP...",
         ""},
        {FaultRule::Kind::Refuse, "WRITE", "SETUP", "",
         "Состояние: захватчик не смог настройки записать в память..."},
    };
    for (const Case &c : cases) {
        r.sim.ClearFaults();
        // The helper makes a rule that stays silent; the next statement replaces its kind, so one
        // path serves both silence and refusal.
        FaultRule f = Silence(Device::Gripper, c.command, c.params);
        f.kind = c.kind;
        r.sim.AddFault(f);
        // Both labels are emptied, so that the text of the previous row cannot pass for the
        // outcome of this one.
        r.w->flash.erase.clear();
        r.w->flash.state.clear();
        r.w->journal.Clear();
        EXPECT_EQ(r.Run(17, Flags(2)), manual_text::GripperFlagsFailed) << c.command << c.params;
        if (!c.erase.empty()) {
            EXPECT_EQ(r.w->flash.erase, c.erase);
            EXPECT_EQ(r.w->flash.eraseColour, FlashColourRed);
        } else {
            EXPECT_EQ(r.w->flash.state, c.state);
            EXPECT_EQ(r.w->flash.stateColour, FlashColourRed);
        }
        EXPECT_EQ(r.w->flash.button, "Закрыть");
        EXPECT_TRUE(Only(r.w->journal.Lines(), {"gripper flags"}).empty());
    }
}

TEST(FlashWriting, LiftSpeedsRoundTrip)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    MANUAL_COMMAND_ARGS a;
    a.Fast.Set(80, 2500);
    a.Slow.Set(6, 700);
    a.UltraSlow.Set(1.5, 200);
    EXPECT_EQ(r.Run(36, a), manual_text::SpeedsWritten);
    // The write order is fast, ultra slow, slow, while the read below asks for fast, slow, ultra
    // slow. The refusal at the end of this test depends on the write order.
    EXPECT_EQ(r.Requests(), (std::vector<std::string>{"&3:WRITE:FAST=" + a.Fast.ToHex(),
                                                      "&3:WRITE:ULTRASLOW=" + a.UltraSlow.ToHex(),
                                                      "&3:WRITE:SLOW=" + a.Slow.ToHex()}));
    const auto bytes = [](const SEW_PD &t) { return std::vector<uint8_t>(t.bytes, t.bytes + SEW_PD::Size); };
    EXPECT_EQ(r.sim.LiftSpeedTelegram("FAST"), bytes(a.Fast));
    EXPECT_EQ(r.sim.LiftSpeedTelegram("SLOW"), bytes(a.Slow));
    EXPECT_EQ(r.sim.LiftSpeedTelegram("ULTRASLOW"), bytes(a.UltraSlow));
    EXPECT_EQ(r.w->flash.state, "Состояние: Настройки скоростей успешно записаны...");
    EXPECT_EQ(r.w->flash.stateColour, FlashColourGreen);
    // One step of progress for each telegram written.
    EXPECT_EQ(r.w->flash.position, 3);
    EXPECT_EQ(Only(r.w->journal.Lines(), {"carrier flags", "gripper flags", "speeds"}),
              std::vector<std::string>{"speeds in sync"});

    r.sim.ClearFrames();
    r.w->journal.Clear();
    {
        auto hold = r.T().RecordsLock();
        // The values just written are wiped from the thread's records, so the equality checked
        // below can only come from what the controller returns.
        r.T().Lift.Fast = r.T().Lift.Slow = r.T().Lift.UltraSlow = SEW_PD(0);
    }
    EXPECT_EQ(r.Run(40), manual_text::SpeedsRead);
    EXPECT_EQ(r.Requests(), (std::vector<std::string>{"&3:READ:FAST", "&3:READ:SLOW", "&3:READ:ULTRASLOW"}));
    EXPECT_EQ(r.w->journal.Lines(), std::vector<std::string>{"speeds read"});
    // The read has to reach two places: the lift window, checked here, and the thread's own
    // records, checked through a copy.
    EXPECT_FALSE(r.w->lift.fast.Differs(a.Fast));
    EXPECT_FALSE(r.w->lift.slow.Differs(a.Slow));
    EXPECT_FALSE(r.w->lift.ultra.Differs(a.UltraSlow));
    EXPECT_FALSE(r.T().LiftCopy().Slow.Differs(a.Slow));

    // A refused telegram ends the write there.
    FaultRule refuse = Silence(Device::Lift, "WRITE", "ULTRASLOW=");
    refuse.kind = FaultRule::Kind::Refuse;
    r.sim.AddFault(refuse);
    r.sim.ClearFrames();
    EXPECT_EQ(r.Run(36, a), manual_text::SpeedsWriteFailed);
    EXPECT_EQ(r.w->flash.state, "Состояние: Подъёмник не смог записать в память...");
    // Fast went through and ultra slow was refused. Slow was not sent, and the refused telegram
    // was not tried again.
    EXPECT_EQ(r.Requests().size(), 2u);
}

namespace
{

// Makes firmware files with predictable content. Write and Content use the same formula and must
// be changed together. Byte i is i * 7 + 3 modulo 256: 3, 10, 17 and so on. The pattern repeats
// after 256 bytes, so the first two update lines carry equal data and differ in their number.
struct Firmware {
    vexa3::test::TempDir dir;
    std::string Write(const std::string &name, size_t size)
    {
        // The name is appended without a separator, so the directory's path has to end in one.
        const std::string path = dir.path() + name;
        // The stream is closed when the function returns, so the file is complete on disk before a
        // command opens it. A size of 0 leaves an empty file, which the failure test uses.
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < size; ++i)
            out.put(static_cast<char>((i * 7 + 3) & 0xFF));
        return path;
    }
    static std::vector<uint8_t> Content(size_t size)
    {
        std::vector<uint8_t> b(size);
        for (size_t i = 0; i < size; ++i)
            b[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
        return b;
    }
};

} // namespace

TEST(FirmwareUpdate, SeveralBlocksAcknowledgedLineByLine)
{
    ManualRig r;
    ASSERT_TRUE(r.Start());
    Firmware fw;
    MANUAL_COMMAND_ARGS a;
    a.FirmwareFile = fw.Write("lift.bin", 600);
    EXPECT_EQ(r.Run(39, a), manual_text::FirmwareDone);
    const auto content = Firmware::Content(600);
    // 600 bytes are split into lines of 256, 256 and 88 bytes. END and RESET follow as requests of
    // their own.
    EXPECT_EQ(r.Requests(), (std::vector<std::string>{"&3:UPDATE:0=" + BytesToHex(content.data(), 256),
                                                      "&3:UPDATE:1=" + BytesToHex(content.data() + 256, 256),
                                                      "&3:UPDATE:2=" + BytesToHex(content.data() + 512, 88),
                                                      "&3:UPDATE:END", "&3:UPDATE:RESET"}));
    // Counts the simulator's outgoing frames that accept an update request: three lines, END and
    // RESET make 5.
    int acknowledged = 0;
    for (const auto &f : r.sim.Frames())
        acknowledged +=
            f.dir == ctlsim::FrameRecord::Dir::Out && f.text.find(":UPDATE=1:") != std::string::npos;
    EXPECT_EQ(acknowledged, 5);
    EXPECT_EQ(r.sim.Firmware(), content);
    EXPECT_EQ(r.sim.FirmwareUpdates(), 1);
    // The percentages are cut to whole numbers: 256 of 600 is 42.67, shown as 42, and 512 of 600
    // is 85.33, shown as 85. The full 100 is reported twice.
    EXPECT_EQ(r.w->update.percents, (std::vector<int>{0, 42, 85, 100, 100}));
    EXPECT_EQ(r.w->update.label, "Обновление успешно завершено...");
    EXPECT_TRUE(r.w->update.finished);
}

TEST(FirmwareUpdate, FailuresNeverReadAsSuccess)
{
    ManualRig r;
    ASSERT_TRUE(r.Start(threadtest::SilentTiming()));
    Firmware fw;
    const std::string file = fw.Write("lift.bin", 600);
    struct Case {
        std::string name; // the file
        FaultRule::Kind kind;
        std::string params; // of the UPDATE the fault hits; empty: no fault
        std::string label;
        int frames;
    } cases[] = {
        {file, FaultRule::Kind::Silence, "1=", "Нет ответа от подъёмника...", 2},
        {file, FaultRule::Kind::Refuse, "2=", "Ошибка при записи в подъёмник...", 3},
        {file, FaultRule::Kind::Silence, "END", "Нет ответа от подъёмника...", 4},
        {file, FaultRule::Kind::Refuse, "END", "Ошибка при записи в подъёмник...", 4},
        {file, FaultRule::Kind::Silence, "RESET", "Нет ответа от подъёмника...", 5},
        {file, FaultRule::Kind::Refuse, "RESET", "Ошибка при записи в подъёмник...", 5},
        {fw.Write("empty.bin", 0), FaultRule::Kind::Silence, "", "Файл пуст:" + fw.dir.path() + "empty.bin",
         0},
        {fw.dir.path() + "none.bin", FaultRule::Kind::Silence, "",
         "Файл не найден:" + fw.dir.path() + "none.bin", 0},
        {fw.dir.path(), FaultRule::Kind::Silence, "", "Ошибка открытия файла:" + fw.dir.path(), 0},
    };
    for (const Case &c : cases) {
        r.sim.ClearFaults();
        r.sim.ClearFrames();
        if (!c.params.empty()) {
            FaultRule f = Silence(Device::Lift, "UPDATE", c.params);
            f.kind = c.kind;
            r.sim.AddFault(f);
        }
        MANUAL_COMMAND_ARGS a;
        a.FirmwareFile = c.name;
        EXPECT_EQ(r.Run(39, a), manual_text::FirmwareFailed) << c.label;
        EXPECT_EQ(r.w->update.label, c.label);
        EXPECT_TRUE(r.w->update.finished);
        // Each request counted once, however often it was tried.
        auto req = r.Requests();
        // Repeated tries of a request stand next to each other, so std::unique reduces them to
        // one. Lines with equal data survive because their numbers differ.
        req.erase(std::unique(req.begin(), req.end()), req.end());
        EXPECT_EQ(static_cast<int>(req.size()), c.frames) << c.label;
    }

    // The break button (pressed at 42 %, after the first line) ends the update; END and RESET
    // are not sent.
    r.sim.ClearFaults();
    r.sim.ClearFrames();
    // 40 lies between the first two percentages, 0 and 42, so the break takes effect once the
    // first line has been written.
    r.w->update.breakAt = 40;
    MANUAL_COMMAND_ARGS a;
    a.FirmwareFile = file;
    EXPECT_EQ(r.Run(39, a), manual_text::FirmwareFailed);
    EXPECT_EQ(r.w->update.label, "Обновление прервано пользователем...");
    EXPECT_EQ(r.Requests().size(), 1u);
}

// The framed link carries short lines only: the update is refused before its first line, with
// its reason in the window, and no link error is recorded.
TEST(FirmwareUpdate, FramedLinkIsRefusedUpFront)
{
    ManualRig r(ctlsim::Transport::FramedUdp);
    ASSERT_TRUE(r.Start());
    Firmware fw;
    MANUAL_COMMAND_ARGS a;
    a.FirmwareFile = fw.Write("lift.bin", 600);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(r.Run(39, a), manual_text::FirmwareFailed);
    // Finishing in less than one reply wait shows that the command did not send something and then
    // wait for an answer.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(r.T().Timing().ReplyWaitMs));
    EXPECT_EQ(r.sim.CountRequests(Device::Lift, "UPDATE"), 0);
    EXPECT_NE(r.w->update.label.find("Quorin"), std::string::npos) << r.w->update.label;
    EXPECT_TRUE(r.w->update.finished);
    // The refusal is reported in the window, while the model's error list stays empty.
    EXPECT_EQ(r.rig->model.Errors.Count(), 0);
}

// A request the link refuses to take ends its transaction at once, as a failure.
TEST(FirmwareUpdate, RefusedSendEndsTheTransactionAtOnce)
{
    ManualRig r(ctlsim::Transport::FramedUdp);
    ASSERT_TRUE(r.Start());
    TCarThread &t = r.T();
    const auto begin = std::chrono::steady_clock::now();
    // Here the transaction itself is started, with 405 characters of parameters, so it is the link
    // that turns the request down. Address 3 is the lift.
    EXPECT_FALSE(t.Exchange(3, "WRITE", "NAME=" + std::string(400, 'A'), 50));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(t.Timing().ReplyWaitMs));
    EXPECT_EQ(r.sim.CountRequests(Device::Lift), 0);
    // Unlike the update refused up front, this failure is left in the thread's error fields for
    // the caller to read.
    EXPECT_EQ(t.LastError, 204);
    EXPECT_TRUE(t.ExchangeFailed);
}
