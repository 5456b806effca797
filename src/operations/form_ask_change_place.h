#pragma once

#include "operations/operation_questions.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The target place of a put is occupied: choose another place, or try the put again.
class TFormAskChangePlace : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAskChangePlace(QWidget *owner = nullptr);

    QLabel *sLabel1; // "Выберите действие..."
    QLabel *sLabel2; // "Палетоместо занято !"
    QPushButton *BitBtnOk;
    QPushButton *BitBtnCancel;
};

extern QPointer<TFormAskChangePlace> FormAskChangePlace;

// The opener's sequence (modal, freed, global cleared). True: "Положить в другое место";
// false: "Попробовать положить ещё раз" or closed.
bool AskChangePlace(QWidget *owner);
