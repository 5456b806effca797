/*
 * Asks the user for a cargo file name and writes a model's cargo to such a file, telling the user
 * when the write fails.
 */
#include "service/wh_files.h"

#include "base/ini_file.h"
#include "base/message_box.h"
#include "model/warehouse.h"

#include <QFileDialog>

QString ChooseWhFile(QWidget *owner, bool save, const QString &filter)
{
    QFileDialog dialog(owner, QString(), QString(), filter);
    dialog.setDefaultSuffix("wh");
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving may name a file that does not exist yet; opening insists on an existing one.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Only one name can be chosen in either mode, so the first is the whole answer.
    return dialog.selectedFiles().first();
}

bool ExportCargoFile(QWidget *owner, WAREHOUSE &model, const QString &path)
{
    TFastIniFile file(path.toStdString(), true);
    model.SaveCargo(file);
    const bool ok = file.Save();
    file.SetModified(false); // the destructor must not try again
    if (!ok)
        ShowErrorBox(owner, "Не удалось сохранить склад в файл:\n" + path.toStdString(), "Ошибка");
    return ok;
}
