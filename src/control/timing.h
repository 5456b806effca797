#pragma once

// Every time constant of the control thread in one table. The program runs on the defaults;
// tests hand a thread a scaled copy so that a silent controller costs milliseconds, not 21 s.

#include <cstdint>

struct CONTROL_TIMING {
    int ReplyWaitMs = 1000;        // one try: wait for the matching reply
    int StepTries = 50;            // tries of a step's request (Transact with tries < 1)
    int SilentTryLimit = 20;       // a try number at which a controller that sent no line is given up
    int FlashSilentTryLimit = 2;   // ... while settings are written into its flash: a cut link is told in 3 tries
    int PackTries = 10;            // a PACK waiting in the queue while a step runs
    int LinkGraceMs = 5000;        // the link may take this long to connect after each open
    int IdleLiftPollMs = 5000;     // idle lift poll period
    int QuickLiftPollMs = 1000;    // once, after a quick-poll request
    int UnpackerLiftPollMs = 500;  // while the unpacker works
    int WaitLoopLiftPollMs = 1000; // lift polls inside long device waits while the unpacker works
    int FirstLiftPollAgeMs = 3000; // the idle timer starts this far in the past
    int PassSleepMs = 1;           // at the start of every pass of the main loop
    int CommandSleepMs = 10;       // after a pass that served no step
    int HardwareOffSleepMs = 20;   // per pass while machine control is off
    int AnswerPollMs = 1;          // the reply wait looks at the receive ring this often
    int UnpackerWaitMs = 60000;    // an unpacker step waits this long for the unpacker
    int WaitPollMs = 100;          // a device wait sleeps this long between two polls (a stop wakes it)
    int DockingPollMs = 50;        // the docking wait polls the lift this often
    int DockingTries = 60;         // ... this many times (3 s)
    int HomeCheckMs = 100;         // the gripper's final home check looks this often
    int HomeCheckTries = 5;        // ... this many times
    int MovePauseMs = 500;         // after a lift move, before its end is judged
    int MoveLimitMs = 300000;      // a device move still running after this is stopped
    int StopGraceMs = 5000;        // a wait that stopped its device waits this long for its error byte
    int StopGracePolls = 10;       // ... and at least this many polls

    // Every wait divided by factor (at least 1 ms); the try counts stay as they are.
    CONTROL_TIMING Scaled(double factor) const;
};

// The defaults.
const CONTROL_TIMING &DefaultControlTiming();
