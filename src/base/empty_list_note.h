#pragma once
// A note over a list that is empty: what the list will hold, or why it holds nothing. It
// shows while the list has no entries and goes with the first one.
#include <QString>

class QLabel;
class QListWidget;

QLabel *AddEmptyListNote(QListWidget *list, const QString &text, const char *objectName);
