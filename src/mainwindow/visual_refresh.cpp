#include "mainwindow/visual_refresh.h"

bool TVisualRefresh::Tick(TVisualWareHouse *, const VISUAL_TICK &) { return false; }
