// The long manual commands: all stop flags of the carrier (5) or the gripper (17) into the
// controller's flash with its set-up block, the lift's speed settings (36, 40) and the lift's
// firmware update (39). They report through the progress windows' callbacks; the dispatcher
// turns their result into the command's result text.

#include "control/car_thread.h"
#include "control/commander.h"
#include "control/quorin_transport.h"
#include "model/setup_params.h"
#include "model/warehouse.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

constexpr int CarrierAddress = 1;
constexpr int GripperAddress = 2;
constexpr int LiftAddress = 3;
constexpr int ManyTries = 50;
// Bytes of the file in one UPDATE line; as hex they take 512 characters.
constexpr int FirmwarePiece = 256;
constexpr uint16_t GripperSetupTail = 6498;

constexpr const char *CloseCaption = "Закрыть";
constexpr const char *EraseStepText = "1. Очистка памяти настроек ....";
constexpr const char *EraseDoneText = "Состояние: Очистка памяти выполнена...";
constexpr const char *AllWrittenText = "Состояние: Все настройки успешно записаны...";
constexpr const char *FirmwareLinkRefusedText =
    "Обновление ПО невозможно через канал Quorin UDP: строки обновления не помещаются в кадр...";
constexpr const char *WriteBrokenText = "Запись флагов прервана: память контроллера записана не полностью...";

// The texts of the flash window, each one synchronised call. The state is also the command's
// result text meanwhile: the set-up window's status bar says what runs now, never the last
// write's outcome.
void StateText(TCarThread &t, const std::string &text)
{
    t.StatusText = text;
    t.SetCommandResult(text);
    t.FlashWindow([&](IFlashProgress &w) { w.SetStateText(text); });
}

void StateColour(TCarThread &t, int colour)
{
    t.LabelColour = colour;
    t.FlashWindow([&](IFlashProgress &w) { w.SetStateColour(colour); });
}

void ButtonCaption(TCarThread &t, const std::string &text)
{
    // Only StatusText takes the caption, not the command result, so the outcome set by StateText
    // or EraseText just before survives as the command's result text.
    t.StatusText = text;
    t.FlashWindow([&](IFlashProgress &w) { w.SetButtonCaption(text); });
}

void EraseText(TCarThread &t, const std::string &text, int colour)
{
    t.StatusText = text;
    t.SetCommandResult(text);
    t.FlashWindow([&](IFlashProgress &w) { w.SetClearFlashText(text); });
    t.LabelColour = colour;
    t.FlashWindow([&](IFlashProgress &w) { w.SetClearFlashColour(colour); });
}

// The erase is the first step the controller is asked for: the status bar says it runs.
void EraseStarts(TCarThread &t)
{
    t.SetCommandResult(EraseStepText);
}

void ProgressBar(TCarThread &t, int position, int maximum)
{
    t.Progress = position;
    t.ProgressMax = maximum;
    t.FlashWindow([&](IFlashProgress &w) { w.SetProgress(position, maximum); });
}

// The write has ended with this text in the state label.
bool FinalState(TCarThread &t, const std::string &text)
{
    // The text goes first and the colour last. The false that is returned lets callers leave with
    // this call in one statement; success paths ignore it and repaint the label.
    StateText(t, text);
    ButtonCaption(t, CloseCaption);
    StateColour(t, FlashColourRed);
    return false;
}

// The write has ended with this text in the erase label.
bool FinalEraseState(TCarThread &t, const std::string &text)
{
    EraseText(t, text, FlashColourRed);
    ButtonCaption(t, CloseCaption);
    return false;
}

void Succeeded(TCarThread &t, int count)
{
    // One step beyond the flags, for the set-up block. It also gives a full bar when count is 0,
    // where the maximum would otherwise be 0.
    ProgressBar(t, count + 1, count + 1);
    FinalState(t, AllWrittenText);
    // Has to follow FinalState, which has just painted the label red.
    StateColour(t, FlashColourGreen);
}

// The flash was erased and only part of it written again: never a success.
bool Broken(TCarThread &t)
{
    t.SetStatus(WriteBrokenText);
    return false;
}

bool ReplyIsZero(const TCarThread &t)
{
    // atoi also gives 0 for an empty or non-numeric value, so such a reply counts as a refusal.
    // Meaningful only after an Exchange that succeeded, since it reads the last reply.
    return std::atoi(t.Reply.value) == 0;
}

void PutWord(uint8_t *block, int index, uint16_t word)
{
    // Low byte first: word 0x1234 at index 1 puts 0x34 into byte 2 and 0x12 into byte 3.
    block[2 * index] = static_cast<uint8_t>(word & 0xFF);
    block[2 * index + 1] = static_cast<uint8_t>(word >> 8);
}

std::string SetupText(const uint8_t *block)
{
    return "SETUP=" + BytesToHex(block, 16);
}

struct BuiltFlag {
    SETPOINT_RECORD record;
    int positionCm = -1;
};

} // namespace

// ---- set-up blocks ----

bool TCarThread::BuildCarrierSetupBlock()
{
    double v = Model().VFromLift;
    // Written as a negated range so that NaN fails it too. The replacement 15 is stored back in
    // the model, which then agrees with what the controller is sent.
    if (!(v >= 4 && v <= 50)) {
        v = 15;
        Model().VFromLift = 15;
    }
    // The range above keeps the product between 655 (for 4) and 8192 (for 50), so bit 15 stays
    // free for the drum flag set below; 15 gives 2457.
    uint16_t speed = static_cast<uint16_t>(std::trunc(v * 163.84));
    if (Model().NositelUseDrum)
        speed |= 0x8000;
    const int onLift = Setup().DistXOnLift;
    // Held from the copy of the calibration to the last PutWord, so the converted positions and
    // the raw calibration points in the block belong to the same calibration.
    auto hold = RecordsLock();
    LT_CALIB lt = Nositel.Lt;
    const uint16_t words[8] = {static_cast<uint16_t>(lt.PosToCode(400)),
                               static_cast<uint16_t>(lt.PosToCode(300)),
                               static_cast<uint16_t>(lt.PosToCode(onLift)),
                               Nositel.Lt.LtCode1,
                               Nositel.Lt.LtPos1,
                               Nositel.Lt.LtCode2,
                               Nositel.Lt.LtPos2,
                               speed};
    for (int i = 0; i < 8; ++i)
        PutWord(Nositel.SetupBlock, i, words[i]);
    return true;
}

bool TCarThread::BuildGripperSetupBlock()
{
    int d = Zahvat.DrumPorogValueSm;
    // A threshold above 100 is not cut to 100 but switched to 0, and the stored setting is changed
    // with it.
    if (d > 100) {
        d = 0;
        Zahvat.DrumPorogValueSm = 0;
    }
    auto hold = RecordsLock();
    LT_CALIB lt = Zahvat.Lt;
    // The controller gets a distance in code units, not a position: for 40 it is the code of 140
    // minus the code of 100. Zero is sent as plain 0 without a conversion.
    const uint16_t drum = d == 0 ? 0 : static_cast<uint16_t>(lt.PosToCode(d + 100) - lt.PosToCode(100));
    const uint16_t words[8] = {Zahvat.ZatagMin,   Zahvat.ZatagMax,  drum,
                               Zahvat.Lt.LtCode1, Zahvat.Lt.LtPos1, Zahvat.Lt.LtCode2,
                               Zahvat.Lt.LtPos2,  GripperSetupTail};
    for (int i = 0; i < 8; ++i)
        PutWord(Zahvat.SetupBlock, i, words[i]);
    return true;
}

// ---- all flags ----

bool TCarThread::WriteCarrierFlags(int count)
{
    // Cleared at the start, or a cancel left from an earlier command would stop this one.
    Cancelled = false;
    // A named local, so it lives until the function returns and covers the exchanges of the erase,
    // the flags and the set-up block.
    const SilentLimit quickGiveUp(*this, Timing().FlashSilentTryLimit);
    // A negative count would turn into a huge vector size. With 0 the function still erases the
    // flash and writes the set-up block, leaving no flags.
    count = std::max(count, 0);
    // Every record is built and checked before the flash is erased: a flag the window cannot
    // give leaves the controller's flash as it was.
    std::vector<BuiltFlag> flags(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        BuiltFlag &f = flags[static_cast<size_t>(i)];
        Progress = i;
        // Stays 0 if the window callback does not run, so a missing window ends the write here,
        // before the erase.
        int result = 0;
        CallWindow(&CAR_THREAD_WINDOWS::NositelSetup,
                   [&](ICarrierSetupWindow &w) { result = w.GetFlagSetpoint(i, f.record, f.positionCm); });
        WindowResult = result;
        if (result != 0 && IsSetpointValid(f.record))
            continue;
        // A second question to the window, just to name the failed flag: by stop number and
        // profile if the window knows its frame, otherwise by its number in the list, counted from
        // 1.
        bool frame = false;
        int stop = 0;
        std::string profile;
        CallWindow(&CAR_THREAD_WINDOWS::NositelSetup,
                   [&](ICarrierSetupWindow &w) { frame = w.GetFlagFrame(i, stop, profile); });
        return FinalState(*this, frame
                                     ? "Состояние: ошибка получения флага остановки " + std::to_string(stop) +
                                           " (" + profile + ")..."
                                     : "Состояние: ошибка получения флага " + std::to_string(i + 1) + "...");
    }
    BuildCarrierSetupBlock();
    // A private copy: the block sent after the last flag is the one built here, even if the shared
    // one is rebuilt during the long write.
    uint8_t block[16];
    {
        auto hold = RecordsLock();
        std::memcpy(block, Nositel.SetupBlock, sizeof block);
    }
    ProgressBar(*this, 0, count);
    // The last point where a cancel costs nothing. After the erase below a cancel leads to Broken,
    // because the flash no longer holds a full set.
    if (Cancelled)
        return false;

    EraseStarts(*this);
    // Two failures are told apart: no answer at all, and an answer of zero, which means the
    // controller refused. The same pair of tests follows the later commands.
    if (!Exchange(CarrierAddress, "CLEARFLASH", "X", ManyTries))
        return FinalEraseState(*this, "Состояние: Нет ответа от носителя...");
    if (ReplyIsZero(*this))
        return FinalEraseState(*this, "Состояние: Носитель не смог очистить память...");
    EraseText(*this, EraseDoneText, FlashColourGreen);

    for (int i = 0; i < count; ++i) {
        const BuiltFlag &f = flags[static_cast<size_t>(i)];
        const std::string n = std::to_string(i + 1);
        ProgressBar(*this, i, count);
        StateText(*this, "Состояние: запись флага " + n + " из " + std::to_string(count) + "...");
        // Tested after the two window calls above and before anything of this flag is sent, so a
        // cancel falls between whole flags.
        if (Cancelled)
            return Broken(*this);
        {
            auto hold = RecordsLock();
            // WriteSetpoint is given just the address, so the record has to be in place here
            // first. The lock is released before the exchange, and the last flag written stays in
            // Ustawka and FlagPos afterwards.
            Nositel.Ustawka = f.record;
        }
        Nositel.FlagPos = f.positionCm;
        if (!WriteSetpoint(CarrierAddress))
            return FinalState(*this, "Состояние: не удалось записать в носитель флаг " + n + "...");
        // Puts the setpoint just sent into flash under its name, so it must come after a
        // successful WriteSetpoint.
        if (!Exchange(CarrierAddress, "RECFLASH", "X=" + f.record.NameText(), ManyTries))
            return FinalState(*this, "Состояние: Нет ответа от носителя на команду записи флага в память...");
        if (ReplyIsZero(*this))
            return FinalState(*this, "Состояние: Носитель не смог записать флаг в память...");
        SetStatus("Записан флаг " + n + "...");
    }
    ProgressBar(*this, count, count);

    StateText(*this, "Состояние: запись настроек в носитель...");
    // Sent last, once all flags are acknowledged. A failure here still makes the whole command
    // fail although the flags are in flash.
    if (!Exchange(CarrierAddress, "WRITE", SetupText(block), ManyTries))
        return FinalEraseState(*this, "Состояние: Нет ответа от носителя на запись SETUP...");
    if (ReplyIsZero(*this))
        return FinalState(*this, "Состояние: Носитель не смог настройки записать в память...");
    SetStatus("Настройки носителя записаны ...");
    Succeeded(*this, count);
    // The set-up window is told just on this path, when the flags and the set-up block have all
    // been acknowledged.
    CallWindow(&CAR_THREAD_WINDOWS::NositelSetup, [](ICarrierSetupWindow &w) { w.OnFlagsWritten(); });
    return true;
}

bool TCarThread::WriteGripperFlags(int count)
{
    Cancelled = false;
    const SilentLimit quickGiveUp(*this, Timing().FlashSilentTryLimit);
    count = std::max(count, 0);
    // PUT then GET of each flag, all built and checked before the erase.
    std::vector<BuiltFlag> records(2 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        for (int half = 0; half < 2; ++half) {
            const bool get = half == 1;
            BuiltFlag &f = records[2 * static_cast<size_t>(i) + static_cast<size_t>(half)];
            Progress = i;
            int result = 0;
            CallWindow(&CAR_THREAD_WINDOWS::ZahvatSetup, [&](IGripperSetupWindow &w) {
                result = w.GetFlagSetpoint(i, f.record, get, f.positionCm);
            });
            WindowResult = result;
            // One bad half rejects the whole set, and the message names the half.
            if (result == 0 || !IsSetpointValid(f.record))
                return FinalState(*this, "Состояние: ошибка получения флага " + std::to_string(i + 1) +
                                             (get ? "...GET" : "...PUT"));
        }
    }
    BuildGripperSetupBlock();
    uint8_t block[16];
    {
        auto hold = RecordsLock();
        std::memcpy(block, Zahvat.SetupBlock, sizeof block);
    }
    ProgressBar(*this, 0, count);
    // Leaves with the controller's flash still untouched.
    if (Cancelled)
        return false;

    // The gripper's erase carries "Z".
    EraseStarts(*this);
    if (!Exchange(GripperAddress, "CLEARFLASH", "Z", ManyTries))
        return FinalEraseState(*this, "Состояние: Нет ответа от захватчика...");
    if (ReplyIsZero(*this))
        return FinalEraseState(*this, "Состояние: Захватчик не смог очистить память...");
    EraseText(*this, EraseDoneText, FlashColourGreen);

    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 1);
        // The bar's call notices a closed window before anything of this flag is sent.
        ProgressBar(*this, i, count);
        if (Cancelled)
            return Broken(*this);
        // No cancel is tested between the halves: once the PUT of a flag is sent its GET follows,
        // unless an exchange fails.
        for (int half = 0; half < 2; ++half) {
            const bool get = half == 1;
            const BuiltFlag &f = records[2 * static_cast<size_t>(i) + static_cast<size_t>(half)];
            const std::string name = f.record.NameText();
            {
                auto hold = RecordsLock();
                Zahvat.Ustawka = f.record;
            }
            Zahvat.FlagPos = f.positionCm;
            StateText(*this, "Состояние: запись флага " + n + " из " + std::to_string(count) +
                                 "...Уставка: " + name);
            if (!WriteSetpoint(GripperAddress))
                return FinalState(*this, "Состояние: не удалось записать в захватчик флаг " + n +
                                             (get ? "...GET" : "...PUT"));
            // The name goes with "Y=" here and with "X=" for the carrier. It is sent once per
            // half, so each flag costs two setpoint writes and two flash records.
            if (!Exchange(GripperAddress, "RECFLASH", "Y=" + name, ManyTries))
                return FinalState(*this,
                                  get ? "Состояние: Нет ответа от захватчика на команду записи в память..."
                                      : "Состояние: Нет ответа от захватчик на команду записи в память...");
            if (ReplyIsZero(*this))
                return FinalState(*this, "Состояние: Захватчик не смог записать в память...");
            SetStatus("Записан флаг " + n + (get ? "..." : "...PUT"));
        }
    }

    StateText(*this, "Состояние: запись настроек в захватчик...");
    if (!Exchange(GripperAddress, "WRITE", SetupText(block), ManyTries))
        return FinalEraseState(*this, "Состояние: Нет ответа от захватчика на запись SETUP...");
    if (ReplyIsZero(*this))
        return FinalState(*this, "Состояние: захватчик не смог настройки записать в память...");
    SetStatus("Настройки захватчика записаны ...");
    Succeeded(*this, count);
    CallWindow(&CAR_THREAD_WINDOWS::ZahvatSetup, [](IGripperSetupWindow &w) { w.OnFlagsWritten(); });
    return true;
}

// ---- the lift's speed settings ----

bool TCarThread::WriteLiftSpeeds()
{
    struct Speed {
        const char *label;
        const char *key;
        // A pointer to member, so one loop can pick Fast, UltraSlow or Slow out of Lift while it
        // holds the lock.
        SEW_PD LIFT_STATE::*slot;
        const char *status;
    };
    static const Speed speeds[3] = {
        {"Состояние: запись настройки движения на \"Большой скорости\"", "FAST", &LIFT_STATE::Fast,
         "Записана Большая скорость..."},
        {"Состояние: запись настройки движения на \"Сверхмалой скорости\"", "ULTRASLOW",
         &LIFT_STATE::UltraSlow, "Записана Сверхмалая скорость..."},
        {"Состояние: запись настройки движения на \"Малой скорости\"", "SLOW", &LIFT_STATE::Slow,
         "Записана Малая скорость..."},
    };
    Cancelled = false;
    EraseText(*this, EraseDoneText, FlashColourGreen);
    ProgressBar(*this, 0, 3);
    for (int k = 0; k < 3; ++k) {
        const Speed &s = speeds[k];
        StateText(*this, s.label);
        // Speeds acknowledged in earlier passes stay in the lift; a cancel does not take them
        // back.
        if (Cancelled)
            return false;
        std::string hex;
        {
            // Held just long enough to make the hex text, so other threads need not wait for the
            // exchange.
            auto hold = RecordsLock();
            hex = (Lift.*(s.slot)).ToHex();
        }
        if (!Exchange(LiftAddress, "WRITE", std::string(s.key) + "=" + hex, ManyTries))
            return FinalState(*this, "Состояние: Нет ответа от подъёмника на команду записи в память...");
        if (ReplyIsZero(*this))
            return FinalState(*this, "Состояние: Подъёмник не смог записать в память...");
        ProgressBar(*this, k + 1, 3);
        SetStatus(s.status);
    }
    FinalState(*this, "Состояние: Настройки скоростей успешно записаны...");
    // FinalState has painted the label red, so the green must come after it.
    StateColour(*this, FlashColourGreen);
    // Reached after all three speeds are acknowledged; a partial write must not mark the window as
    // in sync.
    CallWindow(&CAR_THREAD_WINDOWS::LiftSetup, [](ILiftSetupWindow &w) { w.MarkSpeedsInSync(); });
    return true;
}

bool TCarThread::ReadLiftSpeeds()
{
    // Collected in locals first: if the second or third read fails, the speeds held in Lift keep
    // their old values.
    SEW_PD read[3];
    // The order ties in with the assignments below, where read[1] goes to Slow and read[2] to
    // UltraSlow. It differs from the order in WriteLiftSpeeds.
    const char *keys[3] = {"FAST", "SLOW", "ULTRASLOW"};
    for (int k = 0; k < 3; ++k) {
        if (!Exchange(LiftAddress, "READ", keys[k], ManyTries))
            return false;
        // Two hex digits for each byte of the telegram; a shorter or longer reply is refused
        // before it is parsed.
        if (std::strlen(Reply.value) != 2 * SEW_PD::Size || !read[k].FromHex(Reply.value))
            return false;
    }
    SEW_PD fast, slow, ultra;
    {
        auto hold = RecordsLock();
        // The chained assignment also fills local copies, so the window callback below can run
        // with the lock released.
        fast = Lift.Fast = read[0];
        slow = Lift.Slow = read[1];
        ultra = Lift.UltraSlow = read[2];
    }
    CallWindow(&CAR_THREAD_WINDOWS::LiftSetup,
               [&](ILiftSetupWindow &w) { w.OnSpeedsRead(fast, slow, ultra); });
    return true;
}

// ---- the lift's firmware ----

bool TCarThread::UpdateLiftFirmware(const std::string &fileName)
{
    Cancelled = false;
    auto label = [&](const std::string &text) {
        StatusText = text;
        CallWindow(&CAR_THREAD_WINDOWS::FormProgressUpdate, [&](IUpdateProgress &w) { w.SetLabel(text); });
    };
    auto progress = [&](int percent) {
        Progress = percent;
        bool broken = false;
        // Both a failed window call and a true from SetProgress count as a cancel. Cancelled is
        // only ever set here, not cleared, so one such call is enough to stop the update at its
        // next test.
        if (!CallWindow(&CAR_THREAD_WINDOWS::FormProgressUpdate,
                        [&](IUpdateProgress &w) { broken = w.SetProgress(percent); }) ||
            broken)
            Cancelled = true;
    };
    auto finish = [&](const std::string &text, bool result) {
        // May set Cancelled once more if the window is gone. That does no harm, as the result was
        // passed in and is returned unchanged.
        progress(100);
        label(text);
        CallWindow(&CAR_THREAD_WINDOWS::FormProgressUpdate, [](IUpdateProgress &w) { w.SetFinished(); });
        return result;
    };

    label("Обновление ПО из файла:" + fileName);
    progress(0);
    // The whole file is read before the first line is sent: a file that cannot be read, or an
    // empty one, never starts an update the lift would then install half or empty.
    const QString path = QString::fromStdString(fileName);
    if (fileName.empty() || !QFileInfo::exists(path))
        return finish("Файл не найден:" + fileName, false);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return finish("Ошибка открытия файла:" + fileName, false);
    const QByteArray data = file.readAll();
    // readAll gives back whatever it could read, so the error state has to be asked for
    // separately, and before the empty test, or a failed read could be reported as an empty file.
    if (file.error() != QFileDevice::NoError)
        return finish("Ошибка чтения из файла:" + fileName, false);
    if (data.isEmpty())
        return finish("Файл пуст:" + fileName, false);

    const int64_t size = data.size();
    {
        // The framed link carries short lines only: an update it cannot carry is refused now,
        // not after the tries of a line that never arrives (and no link error is recorded).
        ADAM_MSG longest;
        const auto *first = reinterpret_cast<const uint8_t *>(data.constData());
        // An upper bound on the line length: the highest piece number with a full-sized piece. For
        // 1000 bytes it is number 3 with 256 bytes, although the real last piece has 232.
        const std::string line =
            std::to_string((size - 1) / FirmwarePiece) + "=" +
            BytesToHex(first, static_cast<size_t>(std::min<int64_t>(FirmwarePiece, size)));
        // Other link types skip this test. A line that AdamBuild cannot build is refused in the
        // same way as one too long for the frame.
        if (Link().LinkType() == CONN_SETTINGS::TypeQuorin &&
            (!AdamBuild(longest, LiftAddress, "UPDATE", line) || !QuorinCarries(std::strlen(longest.text) + 1)))
            return finish(FirmwareLinkRefusedText, false);
    }
    int64_t left = size;
    int piece = 0;
    while (left > 0) {
        // The last piece may be short: 600 bytes go as pieces 0, 1 and 2 of 256, 256 and 88 bytes,
        // and the bar shows 42, 85 and 100 percent.
        const int64_t c = std::min<int64_t>(FirmwarePiece, left);
        const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData()) + (size - left);
        const std::string line = std::to_string(piece) + "=" + BytesToHex(bytes, static_cast<size_t>(c));
        if (!Exchange(LiftAddress, "UPDATE", line, ManyTries))
            return finish("Нет ответа от подъёмника...", false);
        if (ReplyIsZero(*this))
            return finish("Ошибка при записи в подъёмник...", false);
        // Counted after the acknowledgement, so the progress shows what the lift has accepted and
        // not what was sent.
        left -= c;
        ++piece;
        // The product is taken in 64 bits; in a 32-bit int it would overflow for files above about
        // 21 MB.
        progress(static_cast<int>((size - left) * 100 / size));
        // Also tested after the final piece, so a cancel at 100 percent still keeps END and RESET
        // from being sent.
        if (Cancelled)
            return finish("Обновление прервано пользователем...", false);
    }
    // The lift installs nothing it has refused: END and RESET must be acknowledged too.
    if (!Exchange(LiftAddress, "UPDATE", "END", ManyTries))
        return finish("Нет ответа от подъёмника...", false);
    if (ReplyIsZero(*this))
        return finish("Ошибка при записи в подъёмник...", false);
    // Sent just after END was accepted; an update that stopped earlier never gets this far.
    if (!Exchange(LiftAddress, "UPDATE", "RESET", ManyTries))
        return finish("Нет ответа от подъёмника...", false);
    if (ReplyIsZero(*this))
        return finish("Ошибка при записи в подъёмник...", false);
    return finish("Обновление успешно завершено...", true);
}
