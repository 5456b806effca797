#include "service/pult/pult_drive.h"

#include "control/car_thread.h"
#include "control/sew_telegram.h"
#include "devicesetup/motor_commands.h"

std::string DriveStopTelegram(int address, int rampMs)
{
    SEW_PD t(address);
    t.Stop(address, rampMs);
    return t.ToHex();
}

std::string DriveMoveTelegram(int address, double speedPercent, int rampMs)
{
    SEW_PD t(address);
    t.Set(speedPercent, rampMs);
    return t.ToHex();
}

TPultDrive::TPultDrive(std::function<TCarThread *()> thread) : thread_(std::move(thread)) {}

std::string TPultDrive::PendingText() const
{
    if (!StopPending())
        return {};
    std::string what;
    if (carrierStopPending_)
        what = "носителя";
    if (gripperStopPending_)
        what += std::string(what.empty() ? "" : ", ") + "захватчика";
    if (chainStopPending_)
        what += std::string(what.empty() ? "" : ", ") + "цепей";
    return "Команда остановки " + what + " не принята, повтор...";
}

bool TPultDrive::Post(int command)
{
    TCarThread *t = thread_ ? thread_() : nullptr;
    return t && t->RunCommand(command);
}

bool TPultDrive::PostStopTelegram(Drive drive)
{
    TCarThread *t = thread_ ? thread_() : nullptr;
    if (!t)
        return false;
    const std::string hex = DriveStopTelegram(drive, StopRampMs);
    return drive == CarrierDrive ? PostCarrierMotorCommand(*t, hex) : PostGripperMotorCommand(*t, hex);
}

bool TPultDrive::PostStop(int which, bool again)
{
    const bool taken = which == ResendChains
                           ? Post(18)
                           : PostStopTelegram(which == ResendCarrier ? CarrierDrive : GripperDrive);
    if (taken && !again)
        resend_ |= which;
    return taken;
}

void TPultDrive::ResendStops()
{
    TCarThread *t = thread_ ? thread_() : nullptr;
    // Two ticks in a row with nothing waiting: a start the thread had taken is on the wire.
    if (!t || t->QueuedCommands() != 0) {
        quietTicks_ = 0;
        return;
    }
    if (!resend_ || ++quietTicks_ < 2)
        return;
    const int which = resend_;
    resend_ = 0;
    for (int w : {ResendCarrier, ResendGripper, ResendChains})
        if (which & w)
            PostStop(w, true);
}

void TPultDrive::SendMove(Drive drive, double speedPercent)
{
    TCarThread *t = thread_ ? thread_() : nullptr;
    if (!t || (drive != CarrierDrive && drive != GripperDrive))
        return;
    // A move of the other drive first stops the one still moving: only one is ever driven.
    if (moving_ != NoDrive && moving_ != drive)
        StopMoving();
    const std::string hex = DriveMoveTelegram(drive, speedPercent, MoveRampMs);
    const bool taken =
        drive == CarrierDrive ? PostCarrierMotorCommand(*t, hex) : PostGripperMotorCommand(*t, hex);
    // A refused move leaves the drive as it was, but the countdown still runs: the stop that
    // follows is harmless and covers a move the thread took after all.
    (void)taken;
    moving_ = drive;
    MoveStopCountdown = MoveTicks;
}

void TPultDrive::StopCarrier()
{
    carrierStopPending_ = !PostStop(ResendCarrier);
    if (moving_ == CarrierDrive) {
        moving_ = NoDrive;
        MoveStopCountdown = 0;
    }
}

void TPultDrive::StopGripper()
{
    gripperStopPending_ = !PostStop(ResendGripper);
    if (moving_ == GripperDrive) {
        moving_ = NoDrive;
        MoveStopCountdown = 0;
    }
}

void TPultDrive::StopMoving()
{
    if (moving_ == CarrierDrive)
        StopCarrier();
    else if (moving_ == GripperDrive)
        StopGripper();
    MoveStopCountdown = 0;
}

void TPultDrive::StartChains(int command)
{
    Post(command);
    ChainStopCountdown = ChainTicks;
}

void TPultDrive::StopChains()
{
    chainStopPending_ = !PostStop(ResendChains);
    ChainStopCountdown = 0;
}

void TPultDrive::RetryPending()
{
    if (carrierStopPending_)
        carrierStopPending_ = !PostStop(ResendCarrier);
    if (gripperStopPending_)
        gripperStopPending_ = !PostStop(ResendGripper);
    if (chainStopPending_)
        chainStopPending_ = !PostStop(ResendChains);
}

void TPultDrive::Tick()
{
    RetryPending();
    ResendStops();
    if (MoveStopCountdown != 0 && --MoveStopCountdown == 0)
        StopMoving();
    if (ChainStopCountdown != 0 && --ChainStopCountdown == 0)
        StopChains();
}

bool TPultDrive::CloseStops()
{
    bool posted = false;
    closeCommands_.clear();
    const bool moveRunning = MoveStopCountdown != 0 || carrierStopPending_ || gripperStopPending_;
    if (moveRunning) {
        const Drive d = moving_ != NoDrive ? moving_ : carrierStopPending_ ? CarrierDrive : GripperDrive;
        closeCommands_.push_back(d == GripperDrive ? 20 : 7);
    }
    if (ChainsRunning())
        closeCommands_.push_back(18);
    for (int c : closeCommands_)
        posted = Post(c) || posted;
    MoveStopCountdown = 0;
    ChainStopCountdown = 0;
    moving_ = NoDrive;
    carrierStopPending_ = gripperStopPending_ = chainStopPending_ = false;
    resend_ = 0; // the emergency stop goes first and stops everything
    return posted;
}

void TPultDrive::RepeatCloseStops()
{
    for (int c : closeCommands_)
        Post(c);
}
