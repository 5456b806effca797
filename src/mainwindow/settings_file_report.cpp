/*
 * Builds the operator's messages about reading and saving the settings file, all in UTF-8 Russian.
 * The functions only compose text from the state of the file or report passed in; showing it is
 * left to the caller. An empty result from the read question or the state message means there is
 * nothing to tell.
 */
#include "mainwindow/settings_file_report.h"

#include "base/ini_file.h"
#include "model/warehouse_state.h"

#include <cstring>

namespace
{

std::string Why(const TFastIniFile &file)
{
    // Zero means no system error was recorded, so a general "not read" phrase stands in for
    // strerror's text.
    const int err = file.LastErrno();
    return err ? std::string(std::strerror(err)) : std::string("файл не прочитан");
}

} // namespace

const char *const SetupSaveFailureText =
    "Не удалось сохранить настройки склада:\nпароль базы данных не может быть защищён.\n"
    "Настройки в файле не изменены...";

std::string SettingsReadFailureQuestion(const TFastIniFile &file)
{
    if (!file.LoadFailed())
        return {};
    return "Не удалось прочитать файл настроек\n" + file.FileName() + "\n(" + Why(file) +
           ").\n\nНастройки и состояние склада не загружены.\n"
           "Продолжить работу без сохранения настроек?";
}

std::string SettingsSaveFailureText(const TFastIniFile &file)
{
    // A file that failed to load at the start gets its own text, without an errno reason, because
    // it is deliberately not saved.
    if (file.LoadFailed())
        return "Файл настроек\n" + file.FileName() + "\nне был прочитан при запуске и не сохраняется...";
    return "Не удалось сохранить файл настроек\n" + file.FileName() + "\n(" + Why(file) + ")...";
}

std::string PasswordNotSealedText(const std::string &why)
{
    // The reason is optional: "abc" adds " (abc)" before the full stop, an empty one adds no
    // brackets.
    return "Пароль базы данных в файле настроек не может быть защищён" + (why.empty() ? "" : " (" + why + ")") +
           ".\nПароль удалён из файла настроек: при следующем запуске его нужно будет ввести снова...";
}

std::string StateLoadMessage(const CARGO_LOAD_REPORT &report)
{
    if (report.Empty())
        return {};
    return "Состояние склада загружено из файла настроек с ошибками:\n" + report.Text();
}
