#pragma once
// What the set-up windows and the manual control panel share when they run a motor or the
// chains by hand: a run that stops by itself after a number of 100 ms ticks (the dead-man
// count), a stop the control thread refused that is sent again at every tick until it is
// taken, a stop of a drive that is sent again until the device reports standing (a stop
// telegram has one try: one lost on the way must not leave the drive running), and a stop sent
// when the window closes during a run. No window: the window shows Tick's progress.
#include <functional>
#include <string>

struct CARRIER_STATE;
struct GRIPPER_STATE;

// The hex texts of a drive's stop and move telegrams (drive address 1 or 2).
std::string DriveStopTelegram(int address, int rampMs);
std::string DriveMoveTelegram(int address, double speedPercent, int rampMs);

// One stop and its repetitions.
class TStopResend
{
public:
    static constexpr int ResendTicks = 5; // a taken stop not yet seen to work goes again after 0.5 s

    // send posts the stop; false when the control thread refused it. confirm: the stop is
    // repeated until DeviceReported(true) after it.
    TStopResend(std::function<bool()> send, bool confirm) : send_(std::move(send)), confirm_(confirm) {}

    // Sends the stop now.
    void Send();
    // One 100 ms tick: a refused stop goes again at once, a taken one every ResendTicks until
    // the device stands.
    void Tick();
    // A poll of the device answered after the stop was posted: standing or still running.
    void DeviceReported(bool standing);
    // Nothing more to repeat (a new run starts, or the emergency stop took over).
    void Cancel();

    bool Refused() const { return refused_; }
    bool Unconfirmed() const { return unconfirmed_; }
    bool Active() const { return refused_ || unconfirmed_; }

private:
    std::function<bool()> send_;
    bool confirm_;
    bool refused_ = false;
    bool unconfirmed_ = false;
    int ticks_ = 0;
};

// A device's state as the hand drive reads it: answered, and not under a drive telegram.
bool HandDriveStands(bool answered, const CARRIER_STATE &state);
bool HandDriveStands(bool answered, const GRIPPER_STATE &state);

class TDeadMan
{
public:
    // sendStop posts the stop; false when the control thread refused it. confirm: see TStopResend.
    explicit TDeadMan(std::function<bool()> sendStop, bool confirm = false)
        : stop_(std::move(sendStop), confirm)
    {
    }

    // The run started (whether or not the thread took it: the stop follows in any case).
    void Start(int ticks);
    // Sends the stop; the count ends, a refused stop stays pending.
    void Stop();
    // One 100 ms tick: a pending stop is sent again, the count drops and sends the stop at
    // its end. Gives the elapsed ticks of a run still counting, else -1.
    int Tick();
    // The device's state after a poll (see TStopResend::DeviceReported).
    void DeviceReported(bool standing);
    // A run counting down or a stop not yet taken or not yet seen to work: closing the window
    // must stop it.
    bool Active() const { return Countdown != 0 || stop_.Active(); }
    // A stop not yet taken or not yet seen to work: the window polls the device quickly.
    bool Stopping() const { return stop_.Active(); }

    int Countdown = 0;
    int Length = 0;
    bool StopPending = false; // the last stop was refused by the control thread

private:
    TStopResend stop_;
};

// The hand drive of one frequency inverter: move and stop telegrams through post (the
// motor command of the carrier or the gripper), the stop with the ramp last asked for.
class THandDrive : public TDeadMan
{
public:
    static constexpr int Ticks = 100; // 10 s unless pressed again
    static constexpr int StopRamp = 1500;
    THandDrive(int driveAddress, std::function<bool(const std::string &hex)> post);

    // A run of ticks 100 ms ticks (Ticks unless said).
    void Move(double speedPercent, int rampMs, int ticks = Ticks);
    void Stop(int rampMs = StopRamp);

    // The telegrams (hex text) of a move and of a stop.
    std::string MoveTelegram(double speedPercent, int rampMs) const;
    std::string StopTelegram(int rampMs) const;

private:
    int drive_;
    int ramp_ = StopRamp;
    std::function<bool(const std::string &)> post_;
};
