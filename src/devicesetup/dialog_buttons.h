#pragma once
// The buttons of the set-up dialogs: a named button, and the centred row of a default
// OK button and a cancel button that close the dialog.
class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

QPushButton *NamedButton(QWidget *parent, const char *name, const char *text);
QHBoxLayout *OkCancelRow(QDialog *dialog, QPushButton *&ok, QPushButton *&cancel, const char *okText = "ОК");
