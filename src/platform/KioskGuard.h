#pragma once

// The kiosk guard keeps guests on the player: while it is on, the key combinations that switch
// away from it or open the desktop's menus (Alt+Tab, Alt+Esc, Alt+F4, Alt+Space, both Super keys
// and the Menu key) are grabbed on the X display and swallowed, so that neither the desktop nor
// any other program (the player included) sees them. Every other key passes.
//
// The guard holds a display connection of its own, so it works before the application object
// exists. It does nothing off X11: no DISPLAY, a display that cannot be opened, or Qt on another
// platform (offscreen, Wayland). If the program dies, the X server drops the grabs with it.

// Grabs the keys. A second call keeps the one set of grabs; a call that found no display tries
// again next time.
void KioskGuardOn();

// Releases every grab of the guard. Harmless when the guard is off.
void KioskGuardOff();
