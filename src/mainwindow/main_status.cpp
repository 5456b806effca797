/*
 * Turns plain values into status display content: icon flags, an elapsed-time text and a
 * replication hint. Each function works from its arguments alone and keeps no state between calls.
 */
#include "mainwindow/main_status.h"

#include <cstdio>

const char *const ReplicationStopHint = "Репликация базы данных\nне выполняется...";
const char *const ReplicationUnknownAddress = "адрес неизвестен";

TStatusIcons ComputeStatusIcons(const TStatusInputs &in)
{
    TStatusIcons s;
    s.OperationInProgress = in.Busy;
    // Idle with the hardware disabled leaves both operation flags false.
    s.OperationNone = !in.Busy && in.EnableHardware;
    if (in.EnableHardware) {
        s.NoInit = !in.Initialised;
        s.InitDone = in.Initialised;
        s.NoAnswer = in.ExchangeFailed;
        s.Answer = !in.ExchangeFailed;
        // Without an order queue neither queue icon tells anything.
        s.QueueOff = in.HasQueue && in.QueueState == 0;
        s.QueueOn = in.HasQueue && in.QueueState != 0;
    }
    return s;
}

std::string OperationTimeText(const QDateTime &start, const QDateTime &now)
{
    qint64 secs = start.isValid() && now.isValid() ? start.secsTo(now) : 0;
    // A start later than now, as after a clock change, reads as 00:00, like an invalid time.
    if (secs < 0)
        secs = 0;
    char buf[16];
    // Hours are dropped: 3725 seconds is 62 minutes, 62 % 60 = 2, so the text is "02:05".
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>((secs / 60) % 60),
                  static_cast<int>(secs % 60));
    return buf;
}

std::string ReplicationOkHint(const std::string &clientAddress)
{
    return "Репликация выполняется\nна сервер: " + clientAddress + " ...";
}
