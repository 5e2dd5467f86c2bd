#pragma once
// The window routines that need the desktop: showing and hiding, and the work area.

#include "core/uUtils.h"

class QWidget;

// Keeps Window, a top-level tool window, out of the desktop's taskbar each time it is
// shown (on X11; elsewhere a tool window has no entry anyway).
void KeepOutOfTaskbar(QWidget& window);
// Hides a visible window; shows a hidden one and brings it to the front.
void ToggleWindowVisible(QWidget& window);
// Once Window is shown (by a modal run that starts next), raises it and gives it the
// keyboard: a question asked from the tray or a transfer must not open behind others.
void BringToFrontWhenShown(QWidget& window);
// Raises the modal dialog that waits for an answer and gives it the keyboard; false when
// none is open.
bool RaiseActiveModal();
// The primary screen's area for windows (the desktop without panels and docks), with
// right and bottom one past the last pixel.
[[nodiscard]] TRect WorkArea();
