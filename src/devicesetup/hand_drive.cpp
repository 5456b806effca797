/*
 * Builds drive telegrams and makes sure a hand-driven run ends in a stop. TDeadMan counts a run
 * down and hands its stop to TStopResend, which repeats it while it is refused or unconfirmed.
 * THandDrive supplies the telegrams and remembers the ramp that repeats use.
 */
#include "devicesetup/hand_drive.h"

#include "control/device_states.h"
#include "control/sew_telegram.h"

void TStopResend::Send()
{
    ticks_ = 0;
    refused_ = !send_();
    unconfirmed_ = confirm_;
}

void TStopResend::Tick()
{
    if (refused_) {
        Send();
        return;
    }
    if (unconfirmed_ && ++ticks_ >= ResendTicks)
        Send();
}

void TStopResend::DeviceReported(bool standing)
{
    // A standing report cannot confirm a stop that was refused, so that one stays due.
    if (standing && !refused_)
        unconfirmed_ = false;
}

void TStopResend::Cancel()
{
    refused_ = false;
    unconfirmed_ = false;
}

bool HandDriveStands(bool answered, const CARRIER_STATE &state)
{
    return answered && state.State != CARRIER_STATE::DirectMotorState;
}

bool HandDriveStands(bool answered, const GRIPPER_STATE &state)
{
    return answered && state.State != GRIPPER_STATE::DirectMotorState;
}

void TDeadMan::Start(int ticks)
{
    // A leftover stop would otherwise be repeated into the new run.
    stop_.Cancel();
    StopPending = false;
    Length = ticks;
    Countdown = ticks;
}

void TDeadMan::Stop()
{
    Countdown = 0;
    stop_.Send();
    StopPending = stop_.Refused();
}

int TDeadMan::Tick()
{
    stop_.Tick();
    StopPending = stop_.Refused();
    if (Countdown == 0)
        return -1;
    // Taken before the count drops: Start(3) gives 0, then 1, then the stop and -1.
    const int elapsed = Length - Countdown;
    if (--Countdown == 0) {
        Stop();
        return -1;
    }
    return elapsed;
}

void TDeadMan::DeviceReported(bool standing)
{
    stop_.DeviceReported(standing);
}

THandDrive::THandDrive(int driveAddress, std::function<bool(const std::string &hex)> post)
    : TDeadMan([this] { return post_(StopTelegram(ramp_)); }, true), drive_(driveAddress), post_(std::move(post))
{
}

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

std::string THandDrive::MoveTelegram(double speedPercent, int rampMs) const
{
    return DriveMoveTelegram(drive_, speedPercent, rampMs);
}

std::string THandDrive::StopTelegram(int rampMs) const
{
    return DriveStopTelegram(drive_, rampMs);
}

void THandDrive::Move(double speedPercent, int rampMs, int ticks)
{
    post_(MoveTelegram(speedPercent, rampMs));
    Start(ticks);
}

void THandDrive::Stop(int rampMs)
{
    ramp_ = rampMs;
    TDeadMan::Stop();
}
