#pragma once

#include "base/prompt.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The system's own message box: the text above one wide button.
class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMessageForm(QWidget *owner = nullptr);

    // picture 0 information with "  ОK", picture 1 error with "  Закрыть".
    void SetKind(bool error);
    // Sizes the box so that the whole text shows (at least 420 x 240).
    void FitText();

    QLabel *Panel1;
    QPushButton *sBitBtn;

public slots:
    void sBitBtnClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Set while a message box is shown; the innermost one when boxes nest.
extern QPointer<TMessageForm> MessageForm;

void ShowInfoBox(QWidget *owner, UiText text, UiText caption);
void ShowErrorBox(QWidget *owner, UiText text, UiText caption);
void ShowMessageBox(QWidget *owner, UiText text, UiText caption, bool error);
