#pragma once
// What the manual control panel does to the machinery, without its window: the hand moves of
// the carrier and the gripper with their dead-man countdown, the gripper's chains with theirs,
// and the stops. The stops always go to the drive that moves, whichever tab is shown; a stop
// the control thread refuses (its link is down) is kept and offered again at every tick until
// it is taken, and the panel shows that one is waiting.

#include <functional>
#include <string>
#include <vector>

class TCarThread;

class TPultDrive
{
public:
    enum Drive { NoDrive = 0, CarrierDrive = 1, GripperDrive = 2 };
    static constexpr int MoveTicks = 50;  // 100 ms ticks: a hand move lasts 5 s at most
    static constexpr int ChainTicks = 20; // the chains run 2 s
    static constexpr int MoveRampMs = 1000;
    static constexpr int StopRampMs = 1500;

    // thread: the control thread at each use (null: nothing can be posted).
    explicit TPultDrive(std::function<TCarThread *()> thread);

    int MoveStopCountdown = 0;
    int ChainStopCountdown = 0;

    // The drive a hand move was last sent to and not yet stopped.
    Drive MovingDrive() const { return moving_; }
    bool ChainsRunning() const { return ChainStopCountdown != 0 || chainStopPending_; }
    // Stops refused by the thread and waiting to be offered again.
    bool StopPending() const { return carrierStopPending_ || gripperStopPending_ || chainStopPending_; }
    std::string PendingText() const;

    // A move (speed in per cent of nominal) of the drive; restarts the countdown.
    void SendMove(Drive drive, double speedPercent);
    // The stop telegram of the drive at once; the countdown ends when that drive was moving.
    void StopCarrier();
    void StopGripper();
    // Stops whatever moves (the keys, the countdown).
    void StopMoving();
    // Command 22 (take) or 24 (drop), then 18 after two seconds.
    void StartChains(int command);
    void StopChains();
    // Timer1: the countdowns and the stops waiting to be offered again.
    void Tick();
    // The window closes: the emergency stop for a running move (7 for the carrier, 20 for the
    // gripper), the chain stop for running chains. True when something was posted.
    bool CloseStops();
    // The stops of CloseStops once more, for when commands were still waiting behind them.
    void RepeatCloseStops();

private:
    enum Resend { ResendCarrier = 1, ResendGripper = 2, ResendChains = 4 };
    bool Post(int command);
    bool PostStopTelegram(Drive drive);
    bool PostStop(int which, bool again = false);
    void RetryPending();
    void ResendStops();

    std::function<TCarThread *()> thread_;
    Drive moving_ = NoDrive;
    bool carrierStopPending_ = false;
    bool gripperStopPending_ = false;
    bool chainStopPending_ = false;
    // The thread sends stops ahead of every other command, also ahead of a start it has taken
    // but not yet sent, so a start posted before a stop may reach the machine after it. Every
    // stop is therefore sent once more when two ticks in a row have found the queue empty.
    int resend_ = 0;
    int quietTicks_ = 0;
    std::vector<int> closeCommands_;
};

// The stop telegram's hex text for drive address 1 or 2 with the given ramp.
std::string DriveStopTelegram(int address, int rampMs);
// The move telegram's hex text.
std::string DriveMoveTelegram(int address, double speedPercent, int rampMs);
