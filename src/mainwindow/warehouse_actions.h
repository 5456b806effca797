#pragma once

// The rules of the main window's warehouse actions that need no window: which
// pallet number a hand edit may give a place, which number a put from the
// loading zone uses, and which number a storage unit's pallet gets. The window's
// handlers (main_window_actions.cpp) ask these and show their answers.

#include <string>

class PALETA;
class SETUP_PARAMS;
class WAREHOUSE;

// Why number k cannot be given to `place` by hand ("Есть груз номер..."): the box
// text, empty when it can. A pallet is in one place only: a rack place, either
// loading zone, the gripper and the unpacker place are all searched.
std::string CargoNumberRefusal(const WAREHOUSE &model, bool useLoading2, int k);

// The control strip's puts: the pallet number to put, or the refusal text.
struct PUT_CHOICE {
    int Number = 0;
    std::string Error; // shown with the caption "Ошибка" when not empty
};
PUT_CHOICE ChoosePutOperative(int active, const WAREHOUSE &model);
PUT_CHOICE ChoosePutNonOperative(int active, const WAREHOUSE &model, const SETUP_PARAMS &setup);
PUT_CHOICE ChooseCargoReturn(int active);

// The pallet number a storage unit gets by its state: a storage-zone number for
// "Зона хранения", else an operative one; 0 when the zone is full.
int NumberForStorageUnit(const WAREHOUSE &model, const std::string &unitState);

// The text of "Нет груза" / "Есть груз" questions.
std::string RemoveCargoQuestion(int n);
std::string AddCargoQuestion(int n);
