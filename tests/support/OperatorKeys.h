// The operator's keyboard: a key typed into a panel arrives as the desktop
// delivers it. Shortcuts of the panel's window (menu items) come first;
// otherwise the control with the focus gets the key, and what it leaves
// goes on to the controls around it and the window.
#pragma once

#include <Qt>

// Presses and releases the key (a Qt::Key, with Qt::KeyboardModifiers) in
// the panel: at its control with the focus, or at the panel itself when none
// has it. The callbacks it sets off have run when it returns. False for an
// unknown panel.
bool OperatorKey(int panel, int key, int modifiers = Qt::NoModifier);

// Types the characters (UTF-8) one by one into the panel, as the desktop
// delivers a typed character: its key code is the character's upper-case
// form, its text the character. False for an unknown panel.
bool OperatorType(int panel, const char *utf8);

// The control of the panel that has the focus, 0 when none has it.
int FocusedControl(int panel);
