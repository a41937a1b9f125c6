// The program's fixed texts. The wording, spelling included, is what the
// operator sees and what reports and the results output carry.
#include "core/TextStrings.h"

// Indexed by result code: index 0 is "Success" and index 22 is "File Write Error". The order must
// follow the result-code values, and the count must stay in step with the size in the header.
const char *const apcTEXT_ErrorMessages[27] = {
    "Success",
    "Cancelled",
    "DMA Error",
    "Null Pointer",
    "Data Error",
    "RX Queue Error",
    "COM Port Error",
    "Serial Thread Error",
    "Gauge Type Error",
    "Queue Full",
    "Queue Empty",
    "Queue Error",
    "No RX Command",
    "Command Error",
    "Comms Mode Error",
    "List Empty",
    "List Error",
    "Survey Version Error",
    "Survey Size Error",
    "Survey Is Empty",
    "Survey File Error",
    "File Read Error",
    "File Write Error",
    "File Open Error",
    "File Seek Error",
    "Active X Error",
    "File Changed By Another Program",
};

// Read by the same index as the short table below. The \r\n in two entries split them over two
// lines, and the short form uses "Partial" and "Flooded!" for those two.
const char *const apcTEXT_FMDTestResult[7] = {
    "Not Run", "Testing", "Dry", "Flooded", "Partially\r\nFlooded", "Flooded\r\nOverridden", "Aborted",
};

const char *const apcTEXT_FMDTestResultShort[7] = {
    "Not Run", "Testing", "Dry", "Flooded", "Partial", "Flooded!", "Aborted",
};

// Shares its index with apcTEXT_MemberTypeShort, so index 3 is "Horiz-Diagonal" here and "HDM"
// there.
const char *const apcTEXT_MemberType[5] = {
    "Horizontal", "Vertical", "Diagonal", "Horiz-Diagonal", "Vert-Diagonal",
};

const char *const apcTEXT_MemberTypeShort[5] = {
    "HM", "VM", "DM", "HDM", "VDM",
};

// Shares its index with apcTEXT_SurfaceConditionShort. Index 2 is "Light Surface Corrosion" here
// and "Light" there.
const char *const apcTEXT_SurfaceCondition[5] = {
    "-",
    "Good - No Visible Corrosion",
    "Light Surface Corrosion",
    "Moderate Surface Corrosion",
    "Heavy Corrosion",
};

const char *const apcTEXT_SurfaceConditionShort[5] = {
    "-", "Good", "Light", "Moderate", "Heavy",
};

// Entry 0 when no preparation bit is set; entries 1..3 name bits 0..2.
const char *const apcTEXT_SurfacePreperation[4] = {
    "Non", "Hammering", "Filing", "Grinding",
};

const char *const apcTEXT_GainMode[3] = {
    "Gain Normal", "Gain Mid", "Gain High",
};

// Entries follow SYSTEMTEST_RESULT__ 0 to 2, so a record's verdict of 1 reads "Passed".
const char *const apcTEXT_SystemTestResult[3] = {
    "Not Run", "Passed", "Failed",
};

// Entries follow SYSTEMTEST_FAILURE__ 0 to 10: GAIN_HIGH, 7, reads "The Gain Value was above the
// maximum limit". A reason read from the file beyond 10 should go through TEXT_Entry, which gives
// "Unknown".
const char *const apcTEXT_SystemTestFailureReason[11] = {
    "Non",
    "Timeout waiting from Reply from Subsea Instrument",
    "Excessive noise detected on Ultrasound signal",
    "Loss of Ultrasound signal during test",
    "Probe lost contact with surface during test",
    "Missing System Test Cycle Results",
    "The Gain Value was below the minimum limit",
    "The Gain Value was above the maximum limit",
    "Probe Ringdown exceeded the limit",
    "Signal was below the minimum limit",
    "Unknown Fault Occurred",
};

const char *const apcTEXT_ResultTextbox[6] = {
    "Cycle", "FLOODED", "PROBE LOST CONTACT", "SIGNAL NOISY", "TEST FAILED", "NOT FLOODED",
};

const char *const apcTEXT_SystemStatusMessages[7] = {
    "Not Connected to Subsea Instrument",
    "Probe Position Sensor Calibration Required",
    "Calibrating Probe Position Sensor..",
    "System Test Required",
    "System Test in Progress",
    "System Test done on",
    "System Test Failed!",
};

const char *const apcTEXT_CommsStatusMessages[5] = {
    "COM Port Opened - Waiting Data",
    "Connected to Subsea Instrument",
    "No data from Subsea Instrument!",
    "Disconnected from Subsea Instrument",
    "Serial Comms Error with Subsea Instrument!",
};

// Entry 0 is the title of the message boxes.
const char *const apcTEXT_StartTestMessages[5] = {
    "Test Member",
    "The Test Member Diameter has not been set or confirmed.\r\rSet the Member Details next to continue and begin "
    "the FMD Test.\r",
    "FMD System is Busy\rtry again later.",
    "The FMD Probe is not connected!\r\rCan not start FMD Test until a\rprobe is connected.",
    "The FMD Probe is not in contact with test member!\r\rCan not start FMD Test until the probe is pushed\ronto "
    "the test member surface and held.\r\rThe Contact indicator will turn green when the probe\ris in position.",
};

const char *const apcTEXT_MenuTestMessages[2] = {
    "Not connected to Subsea Instrument!\r\rSystem must be connected to the\rSubsea Instrument to change the Test "
    "Setup.",
    "Member Size and Type has been set by the Work Plan.",
};

// Message-box texts, where \r breaks a line and \r\r leaves a blank line between sentences.
const char *const apcTEXT_MenuConfigMessages[12] = {
    "",
    "",
    "Not connected to Subsea Instrument!\r\rUnable to start System Test.",
    "Probe Position Sensor is not Calibrated!\r\rUnable to start System Test.",
    "There is no Probe connected\r\rUnable to start System Test.",
    "Not connected to Subsea Instrument!\r\rUnable to start calibration.",
    "There is no Probe connected\r\rUnable to start calibration.",
    "No System Test data!\r\rUnable to display settings.",
    "Disconnect before changing COM Port setup!",
    "Not connected to Subsea Instrument!\r\rCan't show System Test Result.",
    "Not connected to Subsea Instrument!\r\rCan't display System Status.",
    "Cannot change settings while a test in running!\r\rStop the test or wait until the test stops.",
};

// Entry 0 reports a finished calibration and entry 1 a failed one.
const char *const apcTEXT_PPSCMessages[2] = {
    "Probe Position Sensor\rCalibration has been Completed.\r",
    "Probe Position Sensor\rCalibration has Failed!\r",
};

// Entry 1 repeats entry 0 and adds that no system test has ever been recorded.
const char *const apcTEXT_SystemTestMessages[2] = {
    "You must perform a successful System Test\rbefore FMD Testing can begin.\r",
    "You must perform a successful System Test\rbefore FMD Testing can begin.\r\rNo System Tests have ever been "
    "recorded on\rthis system.",
};

// SystemTestStart_UpdateControls puts entry 0 into the start popup's info box.
const char *const apcTEXT_SystemTestStartInfo[1] = {
    "The System Test checks the ultrasonic performance of the FMD System using the Test Pot.It ensures the system "
    "is capable of performing an FMD test and must be carried out before deployment in to water.",
};

const char *const pcTEXT_CommsSendToSubseaError =
    "Comms Error!\r\rFailed to send commands to the Subsea Unit.\rCheck the comms setup.\r";

const char *const pcTEXT_Unknown = "Unknown";

// Returns a string literal, which lasts for the whole run of the program.
const char *TEXT_GetAppName(void)
{
    return "TvxFMD";
}

// TEXT_Entry takes its bound from the table's size of 27, so a code of -1 or 27 gives "Unknown"
// and no read goes past the table.
const char *TEXT_ErrorMessage(int code)
{
    return TEXT_Entry(apcTEXT_ErrorMessages, code);
}
