#pragma once

#include "operations/operation_questions.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// A pallet is on the gripper: store it, bring it to the loading zone, or stop.
class TFormAskToWareHouse : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAskToWareHouse(QWidget *owner = nullptr);

    QLabel *LabelPaletaNumber; // "палета номер " and the number, set by the opener
    QPushButton *sBitBtn1;     // OK: "Положить палету на склад"
    QPushButton *sBitBtn2;     // No: "Доставить в зону погрузки"
    QPushButton *sBitBtn3;     // Cancel: "Остановить операции"
};

extern QPointer<TFormAskToWareHouse> FormAskToWareHouse;

// ModalOk, ModalNo, or ModalCancel ("Остановить операции" or closed).
int AskToWareHouse(QWidget *owner, int number);
