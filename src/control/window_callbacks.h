#pragma once

// What the control thread calls back in the windows that watch it: the set-up windows of the
// lift, the carrier and the gripper, the manual control panel, the unpacker panel, the drum
// graph and the small progress and value windows. A window implements its interface and puts
// itself into its slot of CAR_THREAD_WINDOWS while it is open (WindowRegistration does both
// ends). The thread reaches a slot only inside a synchronised call, that is in the UI thread,
// and looks the window up there: a window closed between two calls is simply not found.
//
// Every method runs in the UI thread while the control thread waits, so a window may read the
// thread's records during the call. Methods must not throw.

#include <atomic>
#include <functional>
#include <string>

struct CARRIER_STATE;
struct GRIPPER_STATE;
struct LIFT_STATE;
struct SEW_PD;
struct SETPOINT_RECORD;

// Windows colour values (0x00BBGGRR) the thread hands to the flash window.
inline constexpr int FlashColourRed = 0x0000FF;
inline constexpr int FlashColourGreen = 0x008000;

// The carrier set-up window (TNositelSetup).
class ICarrierSetupWindow
{
public:
    virtual ~ICarrierSetupWindow() = default;
    // After every carrier poll; ok when it was answered and decoded.
    virtual void ShowCarrierState(bool ok, const CARRIER_STATE &state) = 0;
    // Builds flag index's setpoint into record (cleared first) and gives its position in cm;
    // 0 when there is no such flag or it cannot be built.
    virtual int GetFlagSetpoint(int index, SETPOINT_RECORD &record, int &flagPosCm) = 0;
    // The stop number and profile name of the flag at index (copied here, in the UI thread);
    // false when the list has no such flag.
    virtual bool GetFlagFrame(int index, int &stop, std::string &profileName) = 0;
    // The setpoint of flag flagNo read back from the carrier, to compare with the window's own.
    virtual void CompareWithFlash(int flagNo, const SETPOINT_RECORD &readBack) = 0;
    // All carrier flags and the set-up block were written.
    virtual void OnFlagsWritten() = 0;
    // A carrier move refused for safety, with its reason (shown until the operator acts again).
    virtual void ShowSafetyRefusal(const std::string &reason) = 0;
};

// The gripper set-up window (TZahvatSetup).
class IGripperSetupWindow
{
public:
    virtual ~IGripperSetupWindow() = default;
    virtual void ShowGripperState(bool ok, const GRIPPER_STATE &state) = 0;
    // The GET (get true) or PUT setpoint of flag index; 0 when there is no such flag.
    virtual int GetFlagSetpoint(int index, SETPOINT_RECORD &record, bool get, int &flagPosCm) = 0;
    virtual void OnFlagsWritten() = 0;
    // A gripper move refused for safety, with its reason (shown until the operator acts again).
    virtual void ShowSafetyRefusal(const std::string &reason) = 0;
};

// The lift set-up window (TLiftSetup).
class ILiftSetupWindow
{
public:
    virtual ~ILiftSetupWindow() = default;
    virtual void ShowLiftState(bool ok, const LIFT_STATE &state) = 0;
    // The lift drive's answer (hex text) from a "ZA" poll or MOTORANSWER.
    virtual void ShowDriveAnswer(const std::string &answer) = 0;
    virtual void OnSpeedsRead(const SEW_PD &fast, const SEW_PD &slow, const SEW_PD &ultraSlow) = 0;
    // The speed settings were written: the three speed-group lamps turn green.
    virtual void MarkSpeedsInSync() = 0;
    // A lift move refused for safety, with its reason (shown until the operator acts again).
    virtual void ShowSafetyRefusal(const std::string &reason) = 0;
};

// The manual control panel (TFormPult).
class IManualPanel
{
public:
    virtual ~IManualPanel() = default;
    virtual void ShowCarrierState(bool ok, const CARRIER_STATE &state) = 0;
    virtual void ShowGripperState(bool ok, const GRIPPER_STATE &state) = 0;
    virtual void ShowLiftState(bool ok, const LIFT_STATE &state) = 0;
    // A move of the carrier, the gripper, the lift or the actuators refused for safety, with its reason.
    virtual void ShowSafetyRefusal(const std::string &reason) = 0;
};

// The unpacker panel (TFormRaspak).
class IUnpackerPanel
{
public:
    virtual ~IUnpackerPanel() = default;
    virtual void ShowLiftState(bool ok, const LIFT_STATE &state) = 0;
};

// The drum-pulse chart (TFormDrumGraph).
class IDrumGraph
{
public:
    virtual ~IDrumGraph() = default;
    virtual void AddPoint(int value) = 0;
};

// The flash-writing progress window (TFormToAdam). Closing it breaks the job: the thread
// finds the slot empty at its next call.
class IFlashProgress
{
public:
    virtual ~IFlashProgress() = default;
    virtual void SetClearFlashText(const std::string &text) = 0;
    virtual void SetClearFlashColour(int windowsColour) = 0;
    virtual void SetButtonCaption(const std::string &text) = 0;
    // A negative position hides the bar.
    virtual void SetProgress(int position, int maximum) = 0;
    virtual void SetStateText(const std::string &text) = 0;
    virtual void SetStateColour(int windowsColour) = 0;
};

// The firmware-update progress window (TFormProgressUpdate).
class IUpdateProgress
{
public:
    virtual ~IUpdateProgress() = default;
    virtual void SetLabel(const std::string &text) = 0;
    // Bar and "<n> %"; true when the user asked to break the update.
    virtual bool SetProgress(int percent) = 0;
    // The job has ended: the button reads "Закрыть".
    virtual void SetFinished() = 0;
};

// A window that shows one value (TFormVersion, TFormResetCounter).
class IValueWindow
{
public:
    virtual ~IValueWindow() = default;
    virtual void SetText(const std::string &text) = 0;
};

// One window's place. Set, Clear and Get belong to the UI thread; IsOpen may be asked from
// any thread (the lift poll asks whether the lift set-up window is open).
template <class I> class WindowSlot
{
public:
    void Set(I *window)
    {
        window_ = window;
        open_ = window != nullptr;
    }
    // Clears the slot; with a window given, only when that window is the one in it.
    void Clear(I *window = nullptr)
    {
        if (window && window_ != window)
            return;
        window_ = nullptr;
        open_ = false;
    }
    // A window that lives elsewhere (a QPointer of a lower layer): looked up at each call
    // while no window was Set.
    void Bind(std::function<I *()> resolve) { resolve_ = std::move(resolve); }
    I *Get() const { return window_ ? window_ : resolve_ ? resolve_() : nullptr; }
    bool IsOpen() const { return open_.load(); }

private:
    I *window_ = nullptr;
    std::function<I *()> resolve_;
    std::atomic<bool> open_{false};
};

// Puts a window into its slot for the window's lifetime.
template <class I> class WindowRegistration
{
public:
    WindowRegistration(WindowSlot<I> &slot, I *window) : slot_(slot), window_(window) { slot_.Set(window_); }
    ~WindowRegistration() { slot_.Clear(window_); }
    WindowRegistration(const WindowRegistration &) = delete;
    WindowRegistration &operator=(const WindowRegistration &) = delete;

private:
    WindowSlot<I> &slot_;
    I *window_;
};

struct CAR_THREAD_WINDOWS {
    WindowSlot<ILiftSetupWindow> LiftSetup;
    WindowSlot<ICarrierSetupWindow> NositelSetup;
    WindowSlot<IGripperSetupWindow> ZahvatSetup;
    WindowSlot<IManualPanel> FormPult;
    WindowSlot<IUnpackerPanel> FormRaspak;
    WindowSlot<IDrumGraph> FormDrumGraph;
    WindowSlot<IFlashProgress> FormToAdam;
    WindowSlot<IUpdateProgress> FormProgressUpdate;
    WindowSlot<IValueWindow> FormResetCounter;
    WindowSlot<IValueWindow> FormVersion;
};

// The program's slots. The small tool windows of the base library (FormToAdam,
// FormProgressUpdate, FormResetCounter, FormVersion) are bound to them from the start.
CAR_THREAD_WINDOWS &ThreadWindows();
