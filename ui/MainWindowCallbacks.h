// Event handlers of the main window, bound by name from its panel file.
#pragma once

int cbMainPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
