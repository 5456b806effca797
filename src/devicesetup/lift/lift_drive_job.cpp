/*
 * Checks, resets or sets up the parameters of the lift's drive by telegrams, as one numbered state
 * machine: 1 to 3 check, 4 to 6 reset, 7 to 11 set up. Tick opens the window, sends the next
 * request and lets Wait repeat an unanswered one. Answer takes the matching reply, stores it in
 * ReadValue and chooses the next state. Row is the table row being worked on. Finish reports the
 * outcome and returns to state 0, while EndChecks ends a job whose window is gone or whose user
 * broke it off.
 */
#include "devicesetup/lift/lift_drive_job.h"

#include "control/sew_telegram.h"

// The row with number 0 ends the table. The first row also proves a factory reset, which works
// because its factory value 1 differs from the required 2.
const std::array<LIFT_DRIVE_PARAM, 17> LIFT_DRIVE_PARAMS{{
    {100, 8461, 2, "RS485/fixed setpoint", 1},
    {101, 8462, 1, "RS485", 0},
    {122, 8799, 2, "Bipolar CW and CCW", 0},
    {601, 8336, 0, "No function", 3},
    {602, 8337, 0, "No function", 1},
    {603, 8338, 0, "No function", 4},
    {604, 8339, 0, "No function", 5},
    {608, 8844, 0, "No function", 12},
    {870, 8304, 9, "Control word 1", 9},
    {871, 8305, 11, "Setpoint speed [%]", 1},
    {872, 8306, 8, "Ramp", 0},
    {873, 8307, 6, "Status word 1", 6},
    {874, 8308, 1, "Actual speed", 1},
    {875, 8309, 2, "Output current", 2},
    {876, 8622, 1, "Yes", 1},
    {812, 8599, 2000, "RS485 timeout interval", 0},
    {0, 0, 0, "", 0},
}};

// Counts up to the closing row, 16 here. Without that row the loop would run past the array.
int LiftDriveParamCount()
{
    int n = 0;
    while (LIFT_DRIVE_PARAMS[static_cast<size_t>(n)].PNumber != 0)
        ++n;
    return n;
}

namespace {

std::string ParamTelegram(int address, uint8_t management, uint32_t index, uint32_t data)
{
    SEW_PARAM p(0, management);
    if (address != 0)
        p.SetRawAddress(static_cast<uint8_t>(address));
    p.SetIndex(index);
    p.SetData(data);
    // The check covers the fields set above, so it is computed last, just before the text is made.
    p.UpdateCheck();
    return p.ToHex();
}

std::string N(long long v)
{
    return std::to_string(v);
}

} // namespace

std::string TLiftDriveJob::ReadTelegram() const
{
    return ParamTelegram(Address254 ? 254 : 0, MgmtRead, Current().Index, 0);
}

std::string TLiftDriveJob::WriteTelegram() const
{
    return ParamTelegram(Address254 ? 254 : 0, MgmtWrite, Current().Index, static_cast<uint32_t>(Current().Required));
}

std::string TLiftDriveJob::FactoryResetTelegram()
{
    return ParamTelegram(0, MgmtWrite, FactoryResetIndex, 2);
}

// Restarts the answer wait and clears the tries. Repeats go through the Send methods instead,
// which renew only LastTick, so that the tries add up.
void TLiftDriveJob::SetState(int state)
{
    State = state;
    LastTick = Clock();
    Tries = 0;
}

void TLiftDriveJob::SendRead()
{
    Send(ReadTelegram());
    LastTick = Clock();
}

void TLiftDriveJob::SendWrite()
{
    Send(WriteTelegram());
    LastTick = Clock();
}

void TLiftDriveJob::SendReset()
{
    Send(FactoryResetTelegram());
    LastTick = Clock();
}

void TLiftDriveJob::Label2(const std::string &text)
{
    if (View && View->Exists())
        View->SetLabel2(text);
}

void TLiftDriveJob::OpenWindow()
{
    // -1 marks a row not read yet; no required value in the table is negative.
    ReadValue.assign(static_cast<size_t>(LiftDriveParamCount()), -1);
    if (View) {
        View->Open(LiftDriveParamCount());
        View->SetLabel1("Проверка необходимости ввода в эксплуатацию");
        View->SetLabel2("");
        View->SetPosition(0);
    }
    // Tick steps Row before it reads, so the first read is of row 0.
    Row = -1;
    if (ClearLog)
        ClearLog();
}

bool TLiftDriveJob::Start(Kind kind)
{
    // A reset may break into a running job; the other kinds are refused until it ends.
    if (kind != Reset && Running())
        return false;
    // The kind itself is the state number, so it has to be one of the opening states 1, 4 and 7
    // that Tick knows.
    SetState(kind);
    return true;
}

// False only while the answer may still come. The first sending counts as a try, so MaxTries - 1
// repeats follow before the job ends with the failure text.
bool TLiftDriveJob::Wait(const char *retry, void (TLiftDriveJob::*send)(), const std::string &failure)
{
    if (Clock() - LastTick < AnswerWaitMs)
        return false;
    ++Tries;
    if (Tries < MaxTries) {
        Log(retry + N(Tries));
        (this->*send)();
    } else {
        Finish(failure);
    }
    return true;
}

bool TLiftDriveJob::Tick()
{
    const int rows = LiftDriveParamCount();
    switch (State) {
    case 1:
    case 7:
        OpenWindow();
        if (State == 7 && View)
            View->SetLabel1("Выполняется ввод в эксплуатацию преобразователя...");
        SetState(State + 1);
        return true;
    case 2:
    case 8: {
        // Reached once at the start and again after each finished row. Row equal to rows means the
        // whole table was read, which Finish relies on.
        ++Row;
        if (Row == rows) {
            Finish("");
            return true;
        }
        const LIFT_DRIVE_PARAM &p = Current();
        SendRead();
        if (View && View->Exists())
            View->SetPosition(Row);
        Label2(State == 2 ? "Чтение регистра номер " + N(p.PNumber) + " (индекс " + N(p.Index) + ")"
                          : "Предварительное чтение регистра номер " + N(p.PNumber) + " индекс " + N(p.Index));
        // The label above still tests State for 2 or 8, so the step to 3 or 9 comes after it.
        SetState(State + 1);
        Log("Чтение регистра " + N(p.PNumber) + " [" + N(p.Index) + "]");
        return true;
    }
    case 4:
        OpenWindow();
        if (View)
            View->SetLabel1("Выполняется сброс параметров преобразователя в заводские...");
        SendReset();
        SetState(5);
        return true;
    case 3:
    case 6:
    case 9:
        return Wait("Попытка ", &TLiftDriveJob::SendRead, "Не удаётся прочитать регистр номер " + N(Current().PNumber));
    // Row is still -1 during a reset, so this text must not ask for the current row.
    case 5:
        return Wait("Попытка сброса ", &TLiftDriveJob::SendReset,
                    "Не удаётся выполнить сброс преобразователя на заводские настройки...");
    case 10:
        return Wait("Попытка записи ", &TLiftDriveJob::SendWrite, "Не удаётся записать регистр номер " + N(Current().PNumber));
    case 11:
        return Wait("Попытка чтения ", &TLiftDriveJob::SendRead,
                    "Не удаётся прочитать после записи регистр номер " + N(Current().PNumber));
    default:
        return true;
    }
}

void TLiftDriveJob::EndChecks()
{
    if (State == 0)
        return;
    // With no window there is nobody to report to, so the job ends without Finish.
    if (!View || !View->Exists()) {
        State = 0;
        StopDrive();
        return;
    }
    if (View->BreakRequested())
        Finish("Прервано пользователем...");
}

void TLiftDriveJob::Answer(uint8_t management, uint32_t index, int32_t value)
{
    // A reply counts only if both kind and index match the pending request. A late read reply in
    // state 10 is dropped, as that state waits for a write.
    auto is = [&](uint8_t m, uint32_t i) { return management == m && index == i; };
    switch (State) {
    case 3:
        if (!is(MgmtRead, Current().Index))
            return;
        ReadValue[static_cast<size_t>(Row)] = value;
        // A wrong value does not stop the check; it is logged here and counted in Finish.
        if (value != Current().Required)
            Log("Регистр " + N(Current().PNumber) + ": " + N(value) + " вместо " + N(Current().Required));
        SetState(2);
        return;
    case 5:
        if (!is(MgmtWrite, FactoryResetIndex))
            return;
        // Set before SendRead, which takes its index from the current row.
        Row = 0;
        SendRead();
        Tries = 0;
        Label2("Чтение регистра номер " + N(Current().PNumber) + " (индекс " + N(Current().Index) + ") после сброса...");
        SetState(6);
        return;
    case 6:
        if (!is(MgmtRead, LIFT_DRIVE_PARAMS[0].Index))
            return;
        ReadValue[0] = value;
        // The reply to the reset alone proves nothing, so the first parameter is read back and
        // compared with its factory value.
        if (value == LIFT_DRIVE_PARAMS[0].Factory) {
            Log("Регистр " + N(Current().PNumber) + " в default...");
            Finish("");
        } else {
            Finish("Возможно не удалось сбросить настройки! ");
        }
        return;
    case 9:
        if (!is(MgmtRead, Current().Index))
            return;
        ReadValue[static_cast<size_t>(Row)] = value;
        // A parameter that is already right is not written; the others go through write, reply and
        // read back in states 10 and 11.
        if (value == Current().Required) {
            Log("Регистр " + N(Current().PNumber) + " ...OK");
            SetState(8);
        } else {
            Label2("Запись регистра номер " + N(Current().PNumber) + " (индекс " + N(Current().Index) + ")");
            SendWrite();
            SetState(10);
        }
        return;
    case 10:
        if (!is(MgmtWrite, Current().Index))
            return;
        SendRead();
        Label2("Чтение регистра номер " + N(Current().PNumber) + " (индекс " + N(Current().Index) + ") после записи...");
        SetState(11);
        return;
    case 11:
        if (!is(MgmtRead, Current().Index))
            return;
        ReadValue[static_cast<size_t>(Row)] = value;
        if (value == Current().Required) {
            Log("Регистр " + N(Current().PNumber) + " Записано...OK");
            Label2("Регистр номер " + N(Current().PNumber) + " (индекс " + N(Current().Index) + ") успешно записан...");
            SetState(8);
        } else {
            // One value that did not stick ends the whole set-up; the remaining rows are not
            // tried.
            Finish("Не удалось записать регистр " + N(Current().PNumber));
        }
        return;
    default:
        return;
    }
}

void TLiftDriveJob::Finish(const std::string &text)
{
    const int rows = LiftDriveParamCount();
    int mismatches = 0;
    // Compared only after a full pass. A broken-off job has unread rows, and a reset stops at row
    // 0.
    if (Row == rows)
        for (int i = 0; i < rows; ++i)
            mismatches += ReadValue[static_cast<size_t>(i)] != LIFT_DRIVE_PARAMS[static_cast<size_t>(i)].Required;
    // Worked out before SetState(0) below, which would lose the kind of job.
    const bool check = State >= 1 && State <= 3;
    const bool reset = State >= 4 && State <= 6;
    if (View && View->Exists()) {
        const std::string label1 =
            check ? "Проверка завершена..." : reset ? "Сброс завершён..." : "Ввод в эксплуатацию завершён...";
        // A failure text goes before everything else. The reset is tested next, because its
        // mismatch count is 0 and would otherwise read as a finished set-up.
        if (!text.empty())
            View->Finish(label1, text, false);
        else if (reset)
            View->Finish(label1, "Установлены заводские настройки \"Состояние при поставке\"...", true);
        else if (mismatches > 0)
            View->Finish(label1,
                         check ? "Необходимо выполнить ввод в эксплуатацию !..." : "Не удалось выполнить ввод в эксплуатацию...",
                         false);
        else
            View->Finish(label1,
                         check ? "Ввод в эксплуатацию уже выполнен! Привод настроен ПРАВИЛЬНО !..." : "Привод настроен и готов к работе...",
                         true);
    }
    // Done for good and bad endings alike, with or without a window.
    StopDrive();
    SetState(0);
}
