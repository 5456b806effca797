#pragma once

#include "operations/operation_questions.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The operation was stopped with a pallet fully on the gripper: bring it back or leave it.
class TFormAskReturn : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAskReturn(QWidget *owner = nullptr);

    QLabel *sLabel1; // "Вернуть в зону погрузки?"
    QLabel *sLabel2; // "На захватчике имеется груз!"
    QPushButton *BitBtnOk;
    QPushButton *BitBtnCancel;

    // Keeps the two buttons 8 pixels either side of the middle of the client width.
    void FormResize();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

extern QPointer<TFormAskReturn> FormAskReturn;

// True: "Вернуть"; false: "Оставить" or closed.
bool AskReturn(QWidget *owner);
