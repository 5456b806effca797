#pragma once

// The 44 manual commands of the set-up windows and panels, as the control thread runs them:
// 1-12 carrier, 13-27 gripper, 28-44 lift, 7, 20 and 30 the emergency stop to all. A window
// fills TCarThread::Args, posts the number with TCarThread::RunCommand and reads the result
// text with TCarThread::GetCommandResult or learns it through its callbacks (window_callbacks.h).
//
// Result texts of the commands, for the windows that compare against them.

#include <string>

class TCarThread;

namespace manual_text
{
inline constexpr const char *NoCommand = "Не удалось послать команду...";
inline constexpr const char *GoToFlagDone = "Выполнена команда \"Поехали к флагу\"...";
inline constexpr const char *GoToFlagFailed = "Ошибка команды движения к флагу...";
inline constexpr const char *CarrierFlagsWritten = "Флаги носителя записаны успешно...";
inline constexpr const char *CarrierFlagsFailed = "Не удалось записать флаги носителя...";
inline constexpr const char *GripperFlagsWritten = "Флаги успешно записаны в  захватчик...";
inline constexpr const char *GripperFlagsFailed = "Не удалось записать флаги в  захватчик...";
inline constexpr const char *SpeedsWritten = "Настройки движения записаны в подъёмник...";
inline constexpr const char *SpeedsWriteFailed = "Не удалось записать настройки в подъёмник...";
inline constexpr const char *SpeedsRead = "Настройки движения прочитаны из подъёмника...";
inline constexpr const char *SpeedsReadFailed = "Не удалось прочитать настройки из подъёмника...";
inline constexpr const char *FirmwareDone = "Обновление ПО выполнено...";
inline constexpr const char *FirmwareFailed = "Не удалось обновить ПО...";
inline constexpr const char *ActuatorsNeeded = "Необходимо выпустить актуаторы...";
// A parameter text with a character the protocol cannot carry ("%", "*", "$", ":").
inline constexpr const char *ParamsRefused = "Недопустимый символ в тексте команды (%, *, $, :)...";
} // namespace manual_text

// Installs every command's routine into the thread (its constructor does it).
void InstallManualCommands(TCarThread &thread);
