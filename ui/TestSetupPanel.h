// The test-setup dialog: the member's outside diameter, the units sizes are
// shown in and the member type. Main thread only.
#pragma once

#include <cstdint>

// Runs the modal dialog: 0 when confirmed with OK (diameter, units and type
// are then in gAppSettings, the member is confirmed and a line is logged),
// 1 when cancelled or closed (nothing changes). The settings file is not written.
int TestSetupPanel_LoadPanel(void);
// Empties the member-type ring and offers the four types an operator may choose.
void TestSetupPanel_FillMemberTypeRing(void);
// Shows the working copy: diameter in its units with their limits, units, type.
void TestSetupPanel_UpdateControls(void);
// Whole millimetres for a diameter shown in the given units: inches times the
// single-precision 25.4, truncated, then bounded to 200..4500 mm.
int32_t TestSetupPanel_MillimetresFromEntry(double shown, int unitsInch);
// The value the diameter control shows for a diameter in mm.
double TestSetupPanel_EntryFromMillimetres(int32_t diameter, int unitsInch);

// Callbacks bound by name from "MainWindowUI.uir".
int cbTestSetupPanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
int cbTestSetupControls(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
