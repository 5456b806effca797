#pragma once
// What the manual control panel does to the machinery, without its window: the hand moves of
// the carrier and the gripper with their dead-man countdown, the gripper's chains with theirs,
// and the stops. The stops always go to the drive that moves, whichever tab is shown; a stop
// the control thread refuses (its link is down) is kept and offered again at every tick until
// it is taken, and the panel shows that one is waiting; a drive's stop is sent again until a
// poll of the device shows it standing (TStopResend, as in the set-up windows).

#include "devicesetup/hand_drive.h"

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
    bool ChainsRunning() const { return ChainStopCountdown != 0 || chainStop_.Refused(); }
    // Stops refused by the thread and waiting to be offered again.
    bool StopPending() const { return carrierStop_.Refused() || gripperStop_.Refused() || chainStop_.Refused(); }
    // A drive's stop taken but not yet seen to work.
    bool StopUnconfirmed(Drive drive) const { return StopOf(drive).Unconfirmed(); }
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
    // A poll of the drive's device answered (or not): standing ends the repetition of its stop.
    void DeviceReported(Drive drive, bool standing);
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
    const TStopResend &StopOf(Drive drive) const { return drive == GripperDrive ? gripperStop_ : carrierStop_; }

    std::function<TCarThread *()> thread_;
    Drive moving_ = NoDrive;
    TStopResend carrierStop_{[this] { return PostStop(ResendCarrier); }, true};
    TStopResend gripperStop_{[this] { return PostStop(ResendGripper); }, true};
    TStopResend chainStop_{[this] { return PostStop(ResendChains); }, false};
    // The thread sends stops ahead of every other command, also ahead of a start it has taken
    // but not yet sent, so a start posted before a stop may reach the machine after it. A
    // drive's stop is repeated until its device reports standing; the chains report nothing, so
    // their stop is sent once more when two ticks in a row have found the queue empty.
    int resend_ = 0;
    int quietTicks_ = 0;
    std::vector<int> closeCommands_;
};
