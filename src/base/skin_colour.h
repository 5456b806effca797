#pragma once
// The skin's global colour for the windows of the folders below the main window's, which
// cannot reach its skin manager: the manager installs its source while it exists.
#include <QColor>

using SkinColourSource = QColor (*)();

// The source of the colour; null removes it.
void SetSkinColourSource(SkinColourSource source);
// The installed source's colour; without one the neutral grey (192, 192, 192) that the
// skin manager gives before any skin is loaded.
QColor SkinColour();
