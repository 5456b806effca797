#pragma once

#include "operations/operation_questions.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class WAREHOUSE;

// The gripper holds pallet N, and N is also recorded at a place: which record is true?
class TFormAskPaleta : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAskPaleta(QWidget *owner = nullptr);

    // "палета номер <n> ..."; and "на складе: <place>" when the gripper's number is stored
    // at a grid place of the model.
    void SetPaletaNumber(int number, const WAREHOUSE &model);

    QLabel *LabelPaletaNumber;
    QLabel *LabelOnWarehouse;
    QPushButton *sBitBtn1; // Yes: the stored record is true, the gripper holds another pallet
    QPushButton *sBitBtn2; // No: the place is empty, this pallet is on the gripper
};

extern QPointer<TFormAskPaleta> FormAskPaleta;

// ModalYes ("Палета находится на складе"), ModalNo ("На складе нет палеты") or ModalCancel
// (closed by its frame).
int AskPaleta(QWidget *owner, int number, const WAREHOUSE &model);
