#pragma once

class QWidget;

// Placement of a window in the settings file, in the section named after the
// window's objectName, keys Left, Top, Width, Height.
//
// Left and Top are the frame's position (what QWidget::pos() and move() use),
// Width and Height the client size (size() and resize()). Saving and restoring
// the same pair means a window comes back exactly where and as large as it
// was, instead of moving or growing by its frame at each start.
//
// Both do nothing while SettingsIni is null.
void SaveFormPosition(const QWidget *form);
// Leaves the designed placement unless the section exists and holds "Left";
// a missing key keeps the window's current value.
void RestoreFormPosition(QWidget *form);
