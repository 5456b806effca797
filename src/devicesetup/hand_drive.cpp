#include "devicesetup/hand_drive.h"

#include "control/sew_telegram.h"

void TDeadMan::Start(int ticks)
{
    Length = ticks;
    Countdown = ticks;
}

void TDeadMan::Stop()
{
    Countdown = 0;
    StopPending = !sendStop_();
}

int TDeadMan::Tick()
{
    if (StopPending)
        StopPending = !sendStop_();
    if (Countdown == 0)
        return -1;
    const int elapsed = Length - Countdown;
    if (--Countdown == 0) {
        Stop();
        return -1;
    }
    return elapsed;
}

THandDrive::THandDrive(int driveAddress, std::function<bool(const std::string &hex)> post)
    : TDeadMan([this] { return post_(StopTelegram(ramp_)); }), drive_(driveAddress), post_(std::move(post))
{
}

std::string THandDrive::MoveTelegram(double speedPercent, int rampMs) const
{
    SEW_PD pd(drive_);
    pd.Set(speedPercent, rampMs);
    return pd.ToHex();
}

std::string THandDrive::StopTelegram(int rampMs) const
{
    SEW_PD pd(drive_);
    pd.Stop(drive_, rampMs);
    return pd.ToHex();
}

void THandDrive::Move(double speedPercent, int rampMs)
{
    post_(MoveTelegram(speedPercent, rampMs));
    Start(Ticks);
}

void THandDrive::Stop(int rampMs)
{
    ramp_ = rampMs;
    TDeadMan::Stop();
}
