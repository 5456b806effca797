/*
 * Handles what surrounds a write of flags: the checks before it, the notice of a failed file and
 * the progress window. FormToAdam holds the open progress window, so RaiseOpenWriteProgress can
 * bring it forward and tell the caller by true that one exists.
 */
#include "devicesetup/flag_writing.h"

#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/progress.h"
#include "base/serial_log.h"

#include <QLabel>
#include <QProgressBar>

bool ConfirmWriteChecks(QWidget *owner, const WRITE_CHECKS &checks, const char *refusalCaption)
{
    // A refusal ends the matter before any question is asked; after that, the first question
    // declined stops the write.
    if (!checks.Refusal.empty()) {
        ShowErrorBox(owner, checks.Refusal, refusalCaption);
        return false;
    }
    for (const std::string &question : checks.Questions)
        if (!ShowOkDialog(owner, question, "Внимание"))
            return false;
    return true;
}

int FirstDuplicateStop(const std::vector<int> &stops)
{
    // The earliest flag that has a twin later in the list names the stop: for 3, 5, 5, 3 it
    // is 3, although the 5s meet first.
    for (size_t i = 0; i < stops.size(); ++i)
        for (size_t j = i + 1; j < stops.size(); ++j)
            if (stops[i] == stops[j])
                return stops[i];
    return -1;
}

void TellFlagFileNotWritten(QWidget *owner, const std::string &fileName, const std::string &reason)
{
    std::string text = "Не удалось записать файл " + fileName + "...";
    if (!reason.empty())
        text += "\n(" + reason + ")";
    if (SerialLog)
        SerialLog->Write("\nFLAGS: " + text);
    ShowErrorBox(owner, text, "Ошибка");
}

bool RaiseOpenWriteProgress()
{
    if (FormToAdam.isNull())
        return false;
    FormToAdam->raise();
    FormToAdam->activateWindow();
    return true;
}

TFormToAdam *OpenWriteProgress(QWidget *owner, const char *info, const char *caption, int flagCount,
                               QLabel *TFormToAdam::*image)
{
    auto *progress = new TFormToAdam(owner);
    FormToAdam = progress;
    // The pointer is cleared only if it still names this window, so a late finish cannot forget a
    // newer one.
    QObject::connect(progress, &QDialog::finished, progress, [progress] {
        if (FormToAdam == progress)
            FormToAdam = nullptr;
    });
    progress->LabelInfo->setText(QString::fromUtf8(info));
    // The range has one step more than the flags: 5 flags give a maximum of 6.
    progress->ProgressBar1->setMaximum(flagCount + 1);
    (progress->*image)->show();
    progress->show();
    progress->setWindowTitle(QString::fromUtf8(caption));
    return progress;
}
