#pragma once

// From now on a slider or a number box takes the mouse wheel only while it has the focus
// (a click or the tab key gives it): a wheel turned over it while the operator scrolls or
// reads never changes a value a following write would send. The wheel no longer gives it
// the focus either; what holds it (a scrolled page) gets the wheel instead.
void TakeWheelOnlyWithFocus();
