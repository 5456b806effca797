#pragma once

// The set-up of each navigator instance of the main window's data pages
// (DBNavigatoor1 .. DBNavigatoor10): its hints, the buttons it hides, and whether
// the grid it moves through is on screen yet. A navigator whose grid is not on
// screen is hidden and bound to nothing, so no button of it can change a row
// nobody sees.

class TDBNavigatoor;

// True once the page of navigator n (1..10) shows the grid the navigator serves.
bool NavigatorGridOnScreen(int n);

// Hints and hidden buttons of instance n; hides the navigator while its grid is
// not on screen.
void ApplyNavigatorSetup(TDBNavigatoor &navigator, int n);
