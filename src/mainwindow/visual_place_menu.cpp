#include "mainwindow/visual_place_menu.h"

PLACE_MENU PlaceMenuFor(const PALETA *, int, int, int, int, const WAREHOUSE &, const SETUP_PARAMS &, const UNPACKER &)
{
    return {};
}
