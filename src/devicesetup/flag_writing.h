#pragma once
// What the set-up windows of the carrier and the gripper share when they write all flags
// into a controller: the outcome of the checks before it, asking them, and the progress
// window the control thread reports into.
#include <string>
#include <vector>

class QWidget;
class QLabel;
class TFormToAdam;

// The outcome of the checks: a refusal ends the write; otherwise each question, in order,
// must be answered yes.
struct WRITE_CHECKS {
    std::string Refusal;
    std::vector<std::string> Questions;
};

// The refusal in an error box with its caption, else each question ("Внимание"); true when
// the write may go on.
bool ConfirmWriteChecks(QWidget *owner, const WRITE_CHECKS &checks, const char *refusalCaption);

// The stop number of the first flag in list order that another flag after it repeats, -1
// when all differ.
int FirstDuplicateStop(const std::vector<int> &stops);

// When a write's progress window is open it is brought to the front: true, and the new
// write is not started.
bool RaiseOpenWriteProgress();
// A flag file the export could not write: the box "Ошибка" and the exchange log name the
// file and the file system's reason ("No space left on device").
void TellFlagFileNotWritten(QWidget *owner, const std::string &fileName, const std::string &reason);

// Opens the progress window of a write of flagCount flags (owner the set-up window; bar
// maximum flagCount + 1) and makes it the program's FormToAdam; closed, it is gone for the
// control thread at once. image: the picture of the device, shown.
TFormToAdam *OpenWriteProgress(QWidget *owner, const char *info, const char *caption, int flagCount,
                               QLabel *TFormToAdam::*image);
