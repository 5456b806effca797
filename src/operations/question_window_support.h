#pragma once

// Shared building blocks of the operation question windows.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace questionwin
{

// Only the close box in the frame.
void SetCloseBoxOnly(QDialog &dialog, bool stayOnTop = false);
// A window without a cancel button takes no answer from Escape: a key pressed by reflex must
// not choose what its close box means (for some windows a move of the machinery).
void IgnoreEscape(QDialog &dialog);
QLabel *AddLabel(QWidget *parent, const char *name, const QString &text, int pixelSize = 16,
                 bool bold = false);
QPushButton *AddButton(QWidget *parent, const char *name, const QString &text, bool bold = false);
// Centres the dialog on its owner (or leaves it to the window system without one).
void CentreOnOwner(QDialog &dialog);

} // namespace questionwin
