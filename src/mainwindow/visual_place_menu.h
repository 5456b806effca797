#pragma once

// Which menu a right press on the live view opens and which items of the place
// menu it shows, as a plain function of the place and the state, so that the
// main window's handler only has to apply the answer.

#include <QPoint>

class PALETA;
class SETUP_PARAMS;
class UNPACKER;
class WAREHOUSE;

struct PLACE_MENU {
    enum Menu { Nothing, ViewMenu, PlaceMenu };
    Menu menu = Nothing;
    QPoint at;                // where the menu opens
    bool pmGetPaleta = false; // shown greyed: nothing enables it
    bool pmPack = false;
    bool pmUnpack = false;
    bool pmContainer = false;
    bool pmPaletaToOperative = false;
    bool pmPaletaToNonOperative = false;
    bool cargoItems = false; // pmPalNoCargo, pmPalHaveCargo, pmPalHaveCargoNum
};

// place null: no place under the pointer. (x, y) is the point in the view's
// parent, (left, top) the window's origin.
PLACE_MENU PlaceMenuFor(const PALETA *place, int x, int y, int left, int top, const WAREHOUSE &model,
                        const SETUP_PARAMS &setup, const UNPACKER &unpacker);
