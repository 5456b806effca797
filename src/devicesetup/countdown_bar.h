#pragma once
// The bar a set-up window shows a dead-man count on (a hand move, the chains, the lift's
// drive): no text, hidden while no count runs, and its room in the window's layout kept while
// it is hidden, so that no control beside or below it moves when a count starts or ends (a
// press that follows a start lands where it was aimed, the stop's included).
class QProgressBar;
class QWidget;

QProgressBar *MakeCountdownBar(QWidget *parent, const char *name, int maximum);
