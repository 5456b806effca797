#pragma once

// The helpers every subsystem shares: folders and the settings file, window
// placement, number texts, code page 1251, grid export, and the small ones
// below.

#include "base/codepage.h"
#include "base/data_folder.h"
#include "base/grid_export.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"

#include <QDate>
#include <string>
#include <string_view>

class QColor;
class QObject;
class QPainter;
class QRect;
class QWidget;

// Fills the rectangle with one-pixel rows from the top down: the first row in
// `colour`, each next row 3 darker in red, green and blue, no channel below 0.
void FillGradient(QPainter &painter, const QRect &rect, const QColor &colour);
// The same in bands of two rows, 3 darker per band.
void FillGradientWide(QPainter &painter, const QRect &rect, const QColor &colour);

// Puts the UTF-8 text on the clipboard as text; false when there is no clipboard.
bool CopyTextToClipboard(std::string_view text);

// The component itself when it is a window, else the first window among its
// parents; null when there is none.
QWidget *GetOwnerForm(const QObject *component);

// Replaces, in this order and each only at its first occurrence, "%N" by the
// number, "%m" by the month (two digits), "%d" by the day (two digits), "%y"
// by the year minus 2000 (two digits) and "%Y" by the year (four digits).
std::string ExpandFileTemplate(std::string_view pattern, int number,
                               const QDate &today = QDate::currentDate());
