/*
 * Lets a test play the user interface to the control thread without real widgets. The carrier and
 * gripper doubles build real setpoint records from fixed formulas and keep them by name, so that
 * what reaches a controller can be compared with what was handed out. Others keep the last value
 * they were given, and some can be told to fail, dawdle, close themselves or ask for a break.
 * Windows owns the doubles and their Journal: a test constructs it in the UI thread over a rig's
 * slots, calls OpenAll, and lets it go before the rig.
 */
#pragma once

// Test doubles of the windows the control thread calls back. Each records its calls as lines
// in one shared journal (so the order across windows shows), and notes whether every call ran
// in the thread the journal was told is the UI thread.

#include "control/device_states.h"
#include "control/setpoint.h"
#include "control/window_callbacks.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace windowtest
{

struct Journal {
    std::mutex lock;
    std::vector<std::string> lines;
    // The thread that constructs the journal is taken as the UI thread, so a Windows object must
    // be created there.
    std::thread::id uiThread = std::this_thread::get_id();
    int offThread = 0; // calls made outside the UI thread

    void Add(const std::string &line)
    {
        std::lock_guard g(lock);
        lines.push_back(line);
        if (std::this_thread::get_id() != uiThread)
            ++offThread;
    }
    // Gives a copy, so the caller can search the lines while the control thread goes on adding.
    std::vector<std::string> Lines()
    {
        std::lock_guard g(lock);
        return lines;
    }
    // Drops the lines only: offThread keeps counting, so a call from the wrong thread still shows
    // after a Clear.
    void Clear()
    {
        std::lock_guard g(lock);
        lines.clear();
    }
};

// Both halves get the same defaults, so get and put profiles differ only in the name and the Get
// mark.
inline MOTION_PROFILE TestProfile(int get)
{
    MOTION_PROFILE p;
    p.Name = get ? "Взять" : "Положить";
    SetDefaultProfileHalf(p.Right);
    SetDefaultProfileHalf(p.Left);
    p.Get = get;
    return p;
}

class CarrierWindow final : public ICarrierSetupWindow
{
public:
    explicit CarrierWindow(Journal &j, LT_CALIB lt = LT_CALIB()) : j_(j), lt_(lt) {}
    int failAt = -1;      // GetFlagSetpoint gives 0 for this index
    bool hasFrame = true; // ... and the list has a frame for it
    // Keyed by the name in the record, as a later record of the same name replaces the earlier
    // one.
    std::map<std::string, SETPOINT_RECORD> built;
    SETPOINT_RECORD compared;
    int comparedFlag = -1;

    // Fixed formulas that a test can call for its expected values: index 2 gives stop 22 at 400
    // cm.
    static int Stop(int index) { return 20 + index; }
    static int Position(int index) { return 300 + 50 * index; }

    void ShowCarrierState(bool ok, const CARRIER_STATE &) override
    {
        j_.Add(std::string("carrier state ") + (ok ? "1" : "0"));
    }
    int GetFlagSetpoint(int index, SETPOINT_RECORD &record, int &flagPosCm) override
    {
        j_.Add("carrier setpoint " + std::to_string(index));
        // Cleared before anything can fail, so a 0 from failAt leaves the caller an empty record
        // and its flagPosCm untouched.
        ClearSetpoint(record);
        if (index == failAt)
            return 0;
        if (!BuildCarrierSetpoint(Stop(index), Position(index), TestProfile(0), record, lt_))
            return 0;
        flagPosCm = Position(index);
        built[record.NameText()] = record;
        return 1;
    }
    bool GetFlagFrame(int index, int &stop, std::string &profileName) override
    {
        j_.Add("carrier frame " + std::to_string(index));
        // Without a frame the two output arguments keep whatever the caller had in them.
        if (!hasFrame)
            return false;
        stop = Stop(index);
        profileName = "Быстрый";
        return true;
    }
    void CompareWithFlash(int flagNo, const SETPOINT_RECORD &readBack) override
    {
        j_.Add("carrier compare " + std::to_string(flagNo));
        // Only the latest comparison is kept, and -1 means none was asked for. Earlier ones can be
        // told from the journal lines alone.
        comparedFlag = flagNo;
        compared = readBack;
    }
    void OnFlagsWritten() override { j_.Add("carrier flags written"); }
    void ShowSafetyRefusal(const std::string &reason) override { j_.Add("carrier refusal " + reason); }

private:
    Journal &j_;
    LT_CALIB lt_;
};

class GripperWindow final : public IGripperSetupWindow
{
public:
    explicit GripperWindow(Journal &j) : j_(j) {}
    std::map<std::string, SETPOINT_RECORD> built;
    std::function<void()> onFlagsWritten;

    // Index 3 gives stop 4 at 230 cm. Get and put share the stop and the position, so only the get
    // argument separates their records.
    static int Stop(int index) { return 1 + index; }
    static int Position(int index) { return 200 + 10 * index; }

    void ShowGripperState(bool ok, const GRIPPER_STATE &) override
    {
        j_.Add(std::string("gripper state ") + (ok ? "1" : "0"));
    }
    int GetFlagSetpoint(int index, SETPOINT_RECORD &record, bool get, int &flagPosCm) override
    {
        j_.Add(std::string(get ? "GET " : "PUT ") + std::to_string(index));
        ClearSetpoint(record);
        // The get flag goes in twice, through the profile and as the builder's own argument, and
        // the two have to agree.
        if (!BuildGripperSetpoint(Stop(index), Position(index), TestProfile(get ? 1 : 0), get, record,
                                  LT_CALIB()))
            return 0;
        flagPosCm = Position(index);
        built[record.NameText()] = record;
        return 1;
    }
    void OnFlagsWritten() override
    {
        j_.Add("gripper flags written");
        // Runs after the journal line is written and inside the callback, so the control thread
        // waits for it too when calls are synchronised. An empty function is allowed.
        if (onFlagsWritten)
            onFlagsWritten();
    }

    void ShowSafetyRefusal(const std::string &reason) override { j_.Add("gripper refusal " + reason); }

private:
    Journal &j_;
};

class LiftWindow final : public ILiftSetupWindow
{
public:
    explicit LiftWindow(Journal &j) : j_(j) {}
    // Holds the full text of the last answer, since the journal line only says that one came. Like
    // the speeds below it has no lock: read it in the thread that serves the callbacks, or after
    // the control thread has stopped.
    std::string answer;
    SEW_PD fast, slow, ultra;
    void ShowLiftState(bool ok, const LIFT_STATE &) override
    {
        j_.Add(std::string("lift state ") + (ok ? "1" : "0"));
    }
    void ShowDriveAnswer(const std::string &a) override
    {
        j_.Add("drive answer");
        answer = a;
    }
    void OnSpeedsRead(const SEW_PD &f, const SEW_PD &s, const SEW_PD &u) override
    {
        j_.Add("speeds read");
        fast = f;
        slow = s;
        ultra = u;
    }
    void MarkSpeedsInSync() override { j_.Add("speeds in sync"); }
    void ShowSafetyRefusal(const std::string &reason) override { j_.Add("lift refusal " + reason); }

private:
    Journal &j_;
};

class Panel final : public IManualPanel
{
public:
    explicit Panel(Journal &j) : j_(j) {}
    // Atomic, because a test may change it while callbacks are being served in another thread.
    std::atomic<int> carrierStateMs{0}; // each carrier state takes this long to show: a UI thread kept busy
    void ShowCarrierState(bool ok, const CARRIER_STATE &) override
    {
        j_.Add(std::string("panel carrier ") + (ok ? "1" : "0"));
        // The pause comes after Add has released the journal's lock, so other threads can still
        // write and read lines meanwhile.
        if (carrierStateMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(carrierStateMs));
    }
    void ShowGripperState(bool ok, const GRIPPER_STATE &) override
    {
        j_.Add(std::string("panel gripper ") + (ok ? "1" : "0"));
    }
    void ShowLiftState(bool ok, const LIFT_STATE &) override
    {
        j_.Add(std::string("panel lift ") + (ok ? "1" : "0"));
    }
    void ShowSafetyRefusal(const std::string &reason) override { j_.Add("panel refusal " + reason); }

private:
    Journal &j_;
};

class UnpackerPanel final : public IUnpackerPanel
{
public:
    explicit UnpackerPanel(Journal &j) : j_(j) {}
    void ShowLiftState(bool ok, const LIFT_STATE &) override
    {
        // The prefix tells this line from "lift state" and "panel lift", as one lift answer may be
        // shown in several windows.
        j_.Add(std::string("unpacker lift ") + (ok ? "1" : "0"));
    }

private:
    Journal &j_;
};

class DrumGraph final : public IDrumGraph
{
public:
    explicit DrumGraph(Journal &j) : j_(j) {}
    void AddPoint(int value) override { j_.Add("drum " + std::to_string(value)); }

private:
    Journal &j_;
};

class ValueWindow final : public IValueWindow
{
public:
    // One class serves several text windows, told apart by the name before the text, for example
    // "version CTLSIM 1.0".
    ValueWindow(Journal &j, std::string name) : j_(j), name_(std::move(name)) {}
    void SetText(const std::string &text) override { j_.Add(name_ + " " + text); }

private:
    Journal &j_;
    std::string name_;
};

// The flash window; it closes itself (leaves its slot) when a state text contains closeOn.
class FlashWindow final : public IFlashProgress
{
public:
    FlashWindow(Journal &j, WindowSlot<IFlashProgress> &slot) : j_(j), slot_(slot) {}
    std::string closeOn;
    std::function<void(const std::string &)> onState; // after each state text, in the window's thread
    // The value -1, here and in the colours, means the setter has not been called. Progress,
    // colours and the button caption are kept in fields only and leave no journal line.
    int position = -1, maximum = -1;
    std::string state, erase, button;
    int stateColour = -1, eraseColour = -1;

    void SetClearFlashText(const std::string &text) override
    {
        erase = text;
        j_.Add("erase: " + text);
    }
    void SetClearFlashColour(int c) override { eraseColour = c; }
    void SetButtonCaption(const std::string &text) override { button = text; }
    void SetProgress(int p, int m) override
    {
        position = p;
        maximum = m;
    }
    void SetStateText(const std::string &text) override
    {
        state = text;
        j_.Add("state: " + text);
        // The test for an empty closeOn is needed because find of an empty string matches at 0,
        // which would close the window on its first text. Clearing the slot doesn't destroy the
        // double, so its fields stay readable and onState still runs for this text.
        if (!closeOn.empty() && text.find(closeOn) != std::string::npos)
            slot_.Clear(this);
        if (onState)
            onState(text);
    }
    void SetStateColour(int c) override { stateColour = c; }

private:
    Journal &j_;
    WindowSlot<IFlashProgress> &slot_;
};

class UpdateWindow final : public IUpdateProgress
{
public:
    explicit UpdateWindow(Journal &j) : j_(j) {}
    std::vector<int> percents;
    std::string label;
    bool finished = false;
    int breakAt = -1; // the break button is pressed when this percentage is shown

    void SetLabel(const std::string &text) override
    {
        label = text;
        j_.Add("update: " + text);
    }
    bool SetProgress(int percent) override
    {
        percents.push_back(percent);
        // With breakAt 50, 49 gives false and 50 or more gives true. The first test keeps the
        // default -1 from breaking at once, since any percentage from 0 up is above it.
        return breakAt >= 0 && percent >= breakAt;
    }
    void SetFinished() override { finished = true; }

private:
    Journal &j_;
};

// Every double of one rig, registered in its slots for the doubles' lifetime.
struct Windows {
    // Must stay the first member: the doubles below keep references to it, and members are built
    // in this order and destroyed in reverse.
    Journal journal;
    CarrierWindow carrier{journal};
    GripperWindow gripper{journal};
    LiftWindow lift{journal};
    Panel panel{journal};
    UnpackerPanel unpacker{journal};
    DrumGraph drum{journal};
    ValueWindow version{journal, "version"};
    ValueWindow counter{journal, "counter"};
    UpdateWindow update{journal};
    // Must stay above flash, whose initialiser takes the FormToAdam slot out of this reference.
    CAR_THREAD_WINDOWS &registry;
    FlashWindow flash{journal, registry.FormToAdam};

    // Registers nothing yet, so a test can set up the doubles first, or put only some of them in
    // their slots instead of calling OpenAll.
    explicit Windows(CAR_THREAD_WINDOWS &s) : registry(s) {}
    void OpenAll()
    {
        registry.NositelSetup.Set(&carrier);
        registry.ZahvatSetup.Set(&gripper);
        registry.LiftSetup.Set(&lift);
        registry.FormPult.Set(&panel);
        registry.FormRaspak.Set(&unpacker);
        registry.FormDrumGraph.Set(&drum);
        registry.FormVersion.Set(&version);
        registry.FormResetCounter.Set(&counter);
        registry.FormToAdam.Set(&flash);
        registry.FormProgressUpdate.Set(&update);
    }
    ~Windows()
    {
        // The body runs before the members are destroyed, so no slot is left pointing at a dead
        // double. The slots are cleared whether or not OpenAll was called, and the registry must
        // still exist here.
        registry.NositelSetup.Clear();
        registry.ZahvatSetup.Clear();
        registry.LiftSetup.Clear();
        registry.FormPult.Clear();
        registry.FormRaspak.Clear();
        registry.FormDrumGraph.Clear();
        registry.FormVersion.Clear();
        registry.FormResetCounter.Clear();
        registry.FormToAdam.Clear();
        registry.FormProgressUpdate.Clear();
    }
};

} // namespace windowtest
