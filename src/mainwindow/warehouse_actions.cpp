/*
 * Gives the window either a pallet number or a text to show, without changing the model. In the
 * put functions `active` is the number of the pallet in the loading zone, 0 when there is none,
 * and a non-empty Error means the put is refused. With the operative zone in use, numbers 1 to
 * MaxOperativeCargo belong to it and larger ones to long-term storage, so the number alone tells
 * where a pallet may go.
 */
#include "mainwindow/warehouse_actions.h"

#include "model/place_text.h"
#include "model/setup_params.h"
#include "model/warehouse.h"

namespace
{
const char *const kCannotPut = "Невозможно положить на склад...\n";
}

std::string CargoNumberRefusal(const WAREHOUSE &model, bool useLoading2, int k)
{
    // 0 stands for no pallet, so any number of places may hold it and the search is skipped.
    if (k == 0)
        return {};
    WHPOS pos;
    if (model.FindCargo(k, pos))
        return "Такой груз есть на этаже " + FloorText(pos) + " в ряду " + RowText(pos) + "...";
    if (model.Loading1.Cargo.Number == k)
        return "Груз с заданным номером находится в зоне погрузки...";
    if (useLoading2 && model.Loading2.Cargo.Number == k)
        return "Груз с заданным номером находится в зоне погрузки 2...";
    if (model.Gripper.Cargo.Number == k)
        return "Груз с заданным номером находится на захвате...";
    if (model.UnpackerPlace.Cargo.Number == k)
        return "Груз с заданным номером находится на распаковщике...";
    return {};
}

PUT_CHOICE ChoosePutOperative(int active, const WAREHOUSE &model)
{
    PUT_CHOICE r;
    if (active >= MaxOperativeCargo + 1) {
        r.Error = std::string(kCannotPut) + "На погрузке находится палета из зоны долговременного хранения..";
        return r;
    }
    // A pallet already in the zone keeps its number; an empty zone takes the next free operative
    // one.
    r.Number = active == 0 ? model.NextFreeOperativeCargoNumber() : active;
    if (r.Number <= 0) {
        r.Number = 0;
        r.Error = std::string(kCannotPut) + "Все оперативные палетоместа заняты..";
    }
    return r;
}

PUT_CHOICE ChoosePutNonOperative(int active, const WAREHOUSE &model, const SETUP_PARAMS &setup)
{
    PUT_CHOICE r;
    // Without an operative zone the number ranges do not matter, so any free or active number will
    // do.
    if (!setup.UseOperative) {
        r.Number = active == 0 ? model.NextFreeCargoNumber() : active;
        if (r.Number == 0)
            r.Error = std::string(kCannotPut) + "Все палетоместа заняты..";
        return r;
    }
    if (active >= 1 && active <= MaxOperativeCargo) {
        r.Error = std::string(kCannotPut) + "На погрузке находится палета из зоны оперативного хранения..";
        return r;
    }
    r.Number = active == 0 ? model.NextFreeCargoNumber() : active;
    // A number from the operative range cannot be used here, so it counts as no free place, just
    // like 0.
    if (r.Number <= MaxOperativeCargo) {
        r.Number = 0;
        r.Error = std::string(kCannotPut) + "Все неоперативные палетоместа заняты..";
    }
    return r;
}

PUT_CHOICE ChooseCargoReturn(int active)
{
    PUT_CHOICE r;
    r.Number = active;
    if (active == 0)
        r.Error = std::string(kCannotPut) + "Отсутствует палета в зоне погрузки..";
    return r;
}

int NumberForStorageUnit(const WAREHOUSE &model, const std::string &unitState)
{
    // The comparison is exact: any other state, an empty one included, gets an operative number.
    return unitState == "Зона хранения" ? model.NextFreeCargoNumber() : model.NextFreeOperativeCargoNumber();
}

std::string RemoveCargoQuestion(int n)
{
    return "Действительно удалить груз №" + std::to_string(n) + " ?\nРаботоспособность склада может быть нарушена!...";
}

std::string AddCargoQuestion(int n)
{
    return "Действительно добавить груз №" + std::to_string(n) + " ?\nРаботоспособность склада может быть нарушена!...";
}
