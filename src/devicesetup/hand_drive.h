#pragma once
// What the set-up windows share when they run a motor or the chains by hand: a run that
// stops by itself after a number of 100 ms ticks (the dead-man count), a stop the control
// thread refused that is sent again at every tick until it is taken, and a stop sent when
// the window closes during a run. No window: the window shows Tick's progress.
#include <functional>
#include <string>

class TDeadMan
{
public:
    // sendStop posts the stop; false when the control thread refused it.
    explicit TDeadMan(std::function<bool()> sendStop) : sendStop_(std::move(sendStop)) {}

    // The run started (whether or not the thread took it: the stop follows in any case).
    void Start(int ticks);
    // Sends the stop; the count ends, a refused stop stays pending.
    void Stop();
    // One 100 ms tick: a pending stop is sent again, the count drops and sends the stop at
    // its end. Gives the elapsed ticks of a run still counting, else -1.
    int Tick();
    // A run counting down or a stop not yet taken: closing the window must stop it.
    bool Active() const { return Countdown != 0 || StopPending; }

    int Countdown = 0;
    int Length = 0;
    bool StopPending = false;

private:
    std::function<bool()> sendStop_;
};

// The hand drive of one frequency inverter: move and stop telegrams through post (the
// motor command of the carrier or the gripper), the stop with the ramp last asked for.
class THandDrive : public TDeadMan
{
public:
    static constexpr int Ticks = 100; // 10 s unless pressed again
    static constexpr int StopRamp = 1500;
    THandDrive(int driveAddress, std::function<bool(const std::string &hex)> post);

    void Move(double speedPercent, int rampMs);
    void Stop(int rampMs = StopRamp);

    // The telegrams (hex text) of a move and of a stop.
    std::string MoveTelegram(double speedPercent, int rampMs) const;
    std::string StopTelegram(int rampMs) const;

private:
    int drive_;
    int ramp_ = StopRamp;
    std::function<bool(const std::string &)> post_;
};
