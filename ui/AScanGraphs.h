// The A-scan graph of the main window: up to eleven traces, one per slot,
// each shown and hidden by its channel check box, the axis scaling, and the
// member-diameter and flooded-position marker lines. Main thread only.
#pragma once

#include <cstdint>

enum {
    ASCANGRAPH_SLOTS = 11,
    ASCANGRAPH_SAMPLES = 640,
};

// Deletes every recorded trace and the flooded marker, resets all check
// boxes and redraws; processDraw non-zero also repaints at once.
void ASCANGRAPH_DeleteAllAScanPlots(int processDraw);
// Deletes one slot's trace and resets its check box; always 0.
int ASCANGRAPH_DeletePlot(int slot);
// Hides (hide non-zero) or shows one slot's trace; its check box follows.
void ASCANGRAPH_HidePlot(int slot, int hide);
// Hides every recorded trace and unticks its check box.
void ASCANGRAPH_HideAllPlots(int redraw);
// Draws 640 samples (0..255 shown as 0..100 %) into a slot; a trace already
// in the slot is deleted first. Always 0.
int ASCANGRAPH_PlotAScan(const uint8_t samples[ASCANGRAPH_SAMPLES], int slot, int systemTest, int record,
                         int showAlone, int colour);
// Scales the axes for the member diameter and units of the settings.
void ASCANGRAPH_UpdateXAxisRange(void);
// Scales the x axis for a system-test trace; range in mm.
void ASCANGRAPH_SetXAxisRangeForSystemTest(uint32_t range);
// Redraws the member-diameter line, only while the member is confirmed.
void ASCANGRAPH_MarkMemberDiameterOnXAxis(void);
// Redraws the flooded-position line.
void ASCANGRAPH_MarkFloodedPositionOnXAxis(int32_t positionMm, int inInches);
