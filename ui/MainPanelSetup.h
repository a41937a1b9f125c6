// Colour theme and layout of the main window. The layout follows the
// window's size: widths follow its width, only the lower band follows its
// height. Main thread only.
#pragma once

enum {
    MAINPANEL_MIN_WIDTH = 700,
    MAINPANEL_MIN_HEIGHT = 600,
};

// Applies the dark colour theme; once at start-up.
void MAINPANELSETUP_SetControlColours(void);
// Places the window (left, top, width, height, in that order) and lays its
// controls out for that size; the size is taken as given.
void MAINPANELSETUP_ResizeMainPanel(int left, int top, int width, int height);
// Places every control from the window's present width and height.
void MAINPANELSETUP_AdjustMainPanelControlsToPanelSize(void);
