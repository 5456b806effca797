#pragma once
// The status bars of the set-up and service windows: a row of text panels at their design
// widths. A panel is as wide as its design width or as its text in its own font, whichever
// is more; where the bar is too narrow for all design widths, the panels give up design
// room, never their text's, and the last panel takes whatever room is left.
#include <initializer_list>

class QLabel;
class QStatusBar;
class QWidget;

// A status bar named `name` on `parent` with one panel per width (panels[i] gets panel i,
// named `name` + "Panel" + i); no size grip.
QStatusBar *MakeStatusPanels(QWidget *parent, const char *name, std::initializer_list<int> widths, QLabel **panels);
