#include "service/pult/pult_drive.h"

#include "control/car_thread.h"
#include "devicesetup/motor_commands.h"

TPultDrive::TPultDrive(std::function<TCarThread *()> thread) : thread_(std::move(thread)) {}

std::string TPultDrive::PendingText() const
{
    if (!StopPending())
        return {};
    std::string what;
    if (carrierStop_.Refused())
        what = "носителя";
    if (gripperStop_.Refused())
        what += std::string(what.empty() ? "" : ", ") + "захватчика";
    if (chainStop_.Refused())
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
    if (taken && !again && which == ResendChains)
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
    // The new run is the operator's: an earlier stop of this drive is not repeated into it.
    (drive == CarrierDrive ? carrierStop_ : gripperStop_).Cancel();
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
    carrierStop_.Send();
    if (moving_ == CarrierDrive) {
        moving_ = NoDrive;
        MoveStopCountdown = 0;
    }
}

void TPultDrive::StopGripper()
{
    gripperStop_.Send();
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
    chainStop_.Send();
    ChainStopCountdown = 0;
}

void TPultDrive::RetryPending()
{
    carrierStop_.Tick();
    gripperStop_.Tick();
    chainStop_.Tick();
    // A stop not yet seen to work needs the device's state, whichever tab is shown.
    if (TCarThread *t = thread_ ? thread_() : nullptr) {
        if (carrierStop_.Unconfirmed())
            t->PollCarrier = true;
        if (gripperStop_.Unconfirmed())
            t->PollGripper = true;
    }
}

void TPultDrive::DeviceReported(Drive drive, bool standing)
{
    if (drive == CarrierDrive)
        carrierStop_.DeviceReported(standing);
    else if (drive == GripperDrive)
        gripperStop_.DeviceReported(standing);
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
    // A stop not yet seen to work counts as a move still running: nothing watches after closing.
    const bool moveRunning = MoveStopCountdown != 0 || carrierStop_.Active() || gripperStop_.Active();
    if (moveRunning) {
        const Drive d = moving_ != NoDrive ? moving_ : carrierStop_.Active() ? CarrierDrive : GripperDrive;
        closeCommands_.push_back(d == GripperDrive ? 20 : 7);
    }
    if (ChainsRunning())
        closeCommands_.push_back(18);
    for (int c : closeCommands_)
        posted = Post(c) || posted;
    MoveStopCountdown = 0;
    ChainStopCountdown = 0;
    moving_ = NoDrive;
    carrierStop_.Cancel();
    gripperStop_.Cancel();
    chainStop_.Cancel();
    resend_ = 0; // the emergency stop goes first and stops everything
    return posted;
}

void TPultDrive::RepeatCloseStops()
{
    for (int c : closeCommands_)
        Post(c);
}
