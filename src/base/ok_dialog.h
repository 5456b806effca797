#pragma once

#include "base/prompt.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The yes/no box.
class TFOkDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFOkDialog(QWidget *owner = nullptr);

    QLabel *sPanel1;
    QPushButton *sBitBtnOk;
    QPushButton *sBitBtnCancel;
};

// The innermost open yes/no box, null when none is open.
extern QPointer<TFOkDialog> FOkDialog;

// Asks the question; true only for "Да" (or the terminal's yes). shownOnTerminal says
// that the caller has put this question on the operator terminal: only such a box may
// be answered by the terminal's YES/NO. answeredOnTerminal, when given, says whether the
// terminal gave the answer rather than the workstation.
bool ShowOkDialog(QWidget *owner, UiText question, UiText caption, bool shownOnTerminal = false,
                  bool *answeredOnTerminal = nullptr);

// The terminal's answers: act on the innermost open box when it was shown on the
// terminal; otherwise nothing happens and the result is false.
bool OkDialogAccept();
bool OkDialogCancel();
