/*
 * Decides the right-press menu without touching a widget: it reads the place, the model, the setup
 * and the unpacker's state and returns a filled PLACE_MENU. No place gives the view menu, and
 * manual operation switched off allows at most the cargo items. Otherwise the place menu opens,
 * its items depending on where the place is and what it and the stations hold.
 */
#include "mainwindow/visual_place_menu.h"

#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"

PLACE_MENU PlaceMenuFor(const PALETA *place, int x, int y, int left, int top, const WAREHOUSE &model,
                        const SETUP_PARAMS &setup, const UNPACKER &unpacker)
{
    PLACE_MENU r;
    if (!place) {
        r.menu = PLACE_MENU::ViewMenu;
        r.at = QPoint(x + left - 32, y + top + 48);
        return r;
    }
    const WHPOS pos = place->Pos;
    const QPoint at(x + left - 32, y + top + 120);
    // Without manual operation, places outside the loading zone keep the default Nothing.
    if (!setup.EnableManualOperation) {
        if (pos.IsLoadingZone()) {
            r.menu = PLACE_MENU::PlaceMenu;
            r.at = at;
            r.cargoItems = true;
        }
        return r;
    }
    const int n = place->Cargo.Number;
    const UNPACKER_OP &done = unpacker.done;
    const bool hardware = setup.EnableHardware;
    const bool raspak = setup.UseRaspak;
    const bool unpackerEmpty = model.UnpackerPlace.Cargo.Number == 0;
    const bool zone1Empty = model.Loading1.Cargo.Number == 0;

    r.pmPack = raspak && hardware && pos.IsLoading1() && n != 0 && model.LoadingAreaBoxNum != 0 &&
               n == model.UnpackerPlace.Cargo.Number;
    r.pmUnpack = raspak && hardware && pos.IsUnpacker() && n != 0 && zone1Empty && !done.unload;
    r.pmContainer = r.pmUnpack;

    bool put = false;
    if (!unpacker.IsRunning(raspak) && hardware) {
        // UseLoadingPaleta2 decides which loading place counts, so the first two cases exclude
        // each other.
        put = (pos.IsLoading1() && !model.UseLoadingPaleta2 && n != 0 && model.LoadingAreaBoxNum == 0 &&
               unpackerEmpty && done.Number(raspak) == 0) ||
              (pos.IsLoading2() && model.UseLoadingPaleta2 && n != 0 && unpackerEmpty) ||
              (raspak && pos.IsUnpacker() && n != 0 && zone1Empty && !done.unload);
    }
    if (put) {
        if (IsOperativeCargo(n, setup))
            r.pmPaletaToOperative = true;
        else
            r.pmPaletaToNonOperative = true;
    }
    r.pmGetPaleta = hardware && n != 0 && !pos.IsLoadingZone() && !pos.IsUnpacker();
    r.cargoItems = true;
    r.menu = PLACE_MENU::PlaceMenu;
    r.at = at;
    return r;
}
