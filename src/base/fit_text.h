#pragma once

// A label of a fixed design width whose text must stay whole whatever font the
// machine gives it: the font shrinks, a pixel at a time, until the widest line fits.

class QFont;
class QLabel;

class QString;

// Fits the label's font to its current width (down to 7 pixels at least).
void FitTextToWidth(QLabel *label);
// The font, shrunk a pixel at a time (down to 7 pixels at least) until the widest line of
// the text is no wider than `width`.
QFont FontForWidth(const QFont &font, const QString &text, int width);

// The font, shrunk a pixel at a time (down to 7 pixels at least) until its lines are no
// taller than lineHeight: painted texts laid out at a fixed pitch keep to their rows.
QFont FontForLineHeight(const QFont &font, int lineHeight);
