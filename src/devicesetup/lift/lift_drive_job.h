#pragma once
// The commissioning jobs of the lift's inverter: the check of the required parameter set,
// the factory reset, and the commissioning that writes what differs and reads it back.
// A job is a state machine stepped by the set-up window's timer tick and by the inverter's
// parameter answers; it sends its telegrams and shows its progress through the hooks, so it
// runs without a window in tests.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One parameter of the inverter's required set.
struct LIFT_DRIVE_PARAM {
    uint16_t PNumber = 0;
    uint16_t Index = 0;
    int32_t Required = 0;
    const char *Text = "";
    int32_t Factory = 0;
};

// The required set, ended by a row whose PNumber is 0.
extern const std::array<LIFT_DRIVE_PARAM, 17> LIFT_DRIVE_PARAMS;
int LiftDriveParamCount();

// The progress window as the job sees it.
class ILiftDriveJobView
{
public:
    virtual ~ILiftDriveJobView() = default;
    // A new progress window for the job; a previous one is closed.
    virtual void Open(int rows) = 0;
    // The window is still open (the user has not closed it).
    virtual bool Exists() const = 0;
    virtual bool BreakRequested() const = 0;
    virtual void SetLabel1(const std::string &text) = 0;
    virtual void SetLabel2(const std::string &text) = 0;
    virtual void SetPosition(int position) = 0;
    // The end: the bar full, "Закрыть", the verdict in Label2, green or red.
    virtual void Finish(const std::string &label1, const std::string &label2, bool good) = 0;
};

class TLiftDriveJob
{
public:
    enum Kind { Check = 1, Reset = 4, Commission = 7 };
    static constexpr uint8_t MgmtRead = 0x31;
    static constexpr uint8_t MgmtWrite = 0x32;
    static constexpr uint32_t FactoryResetIndex = 8594;
    static constexpr uint32_t AnswerWaitMs = 2000;
    static constexpr int MaxTries = 10;

    // Hooks: the telegram's hex text to the lift's inverter, the tick count, a line of the
    // job list, the stop telegram of the lift drive. All must be set before a job starts.
    std::function<void(const std::string &hex)> Send;
    std::function<uint32_t()> Clock;
    std::function<void(const std::string &line)> Log;
    std::function<void()> ClearLog;
    std::function<void()> StopDrive;
    ILiftDriveJobView *View = nullptr;
    // Reads and writes of the rows go to drive address 254 (a fresh inverter's broadcast).
    bool Address254 = false;

    bool Running() const { return State != 0; }
    // Check and commissioning start only while no job runs; the reset restarts any job.
    bool Start(Kind kind);
    // One step on the window's tick. False while a request waits for its answer and its
    // 2 s have not passed: the rest of the tick is skipped.
    bool Tick();
    // After a tick that went on: a closed window ends the job quietly, a break with a text.
    void EndChecks();
    // A parameter answer of the inverter; ignored unless the state expects it.
    void Answer(uint8_t management, uint32_t index, int32_t value);
    void Finish(const std::string &text);

    // The telegrams of the current row, and the factory reset (always address 0).
    std::string ReadTelegram() const;
    std::string WriteTelegram() const;
    static std::string FactoryResetTelegram();

    int State = 0;
    uint32_t LastTick = 0;
    int Tries = 0;
    int Row = -1;
    std::vector<int32_t> ReadValue; // per row, -1 while not read

private:
    void SetState(int state);
    void OpenWindow();
    void SendRead();
    void SendWrite();
    void SendReset();
    void Label2(const std::string &text);
    bool Wait(const char *retry, void (TLiftDriveJob::*send)(), const std::string &failure);
    const LIFT_DRIVE_PARAM &Current() const { return LIFT_DRIVE_PARAMS[static_cast<size_t>(Row)]; }
};
