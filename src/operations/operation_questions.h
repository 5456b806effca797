#pragma once

// The questions the step-result handler puts to the operator, without the windows' classes:
// each opens its window modally through ExecModal (a TScriptedPrompt answers it in tests),
// frees it and clears its global pointer.

#include "operations/modal_results.h"

class QWidget;
class WAREHOUSE;

// True: "Положить в другое место"; false: "Попробовать положить ещё раз" or closed.
bool AskChangePlace(QWidget *owner);
// True: "Вернуть"; false: "Оставить" or closed.
bool AskReturn(QWidget *owner);
// ModalYes (the stored record is true), ModalNo (the pallet is the gripper's) or ModalCancel.
int AskPaleta(QWidget *owner, int number, const WAREHOUSE &model);
// ModalOk (store it), ModalNo (to the loading zone) or ModalCancel (stop, or closed).
int AskToWareHouse(QWidget *owner, int number);
