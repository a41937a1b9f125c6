// The results-output setup dialog: what it shows and dims, Defaults, the
// test line on a pseudo-terminal, OK storing and restarting the output, and
// the port test next to ports this program already holds.
#include "tests/support/MainPanelFixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/SerialPorts.h"
#include "report/ResultsOutput.h"
#include "report/ResultsOutputSetupPanel.h"
#include "tests/support/Pty.h"
#include "ResultsOutputUI.h"

namespace {

// COM22 is mapped to the pseudo-terminal the tests read as the logger, and COM23 to a second one
// that only the port test uses.
constexpr int kOutputPort = 22;
constexpr int kOtherPort = 23;

class ResultsOutputSetupTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The COM-port map file lives in the test's temporary folder and is set before the two
        // mappings below.
        setenv("TVX_COMPORTS", tmp.File("comports").c_str(), 1);
        ASSERT_TRUE(reader.Open());
        TEST_MapComPort(kOutputPort, reader.SlavePath());
        ASSERT_TRUE(other.Open());
        TEST_MapComPort(kOtherPort, other.SlavePath());
    }
    void TearDown() override
    {
        ResultsOutputSetup_ClosePanel();
        // The output is shut down after the dialog closes, because a test line or OK can leave the
        // output thread running after the dialog is gone.
        RESULTSOUTPUT_Shutdown();
        MainWindowFixture::TearDown();
    }

    // The stored block names the output's port; the test line uses the
    // working copy, which takes the port control's value only at OK.
    int Open()
    {
        gAppSettings.resultsOutput.comPort = kOutputPort;
        ResultsOutputSetup_LoadPanel();
        panel = GetActivePanel();
        // A handle above the main panel's shows that a new panel came up, not the main window.
        EXPECT_GT(panel, ghMainPanel);
        return panel;
    }
    void Enable()
    {
        PLATFORM_OperatorSetValue(panel, ROSETUPPANEL_EnableSwitch, 1);
        // The port control is set to COM22 as well, because OK copies the control into the block
        // and the stored port must be the one the reader listens on.
        PLATFORM_OperatorSetValue(panel, ROSETUPPANEL_ComPort, kOutputPort);
    }
    std::string ReadLine() { return TEST_ReadLines(reader, 1, 3000); }
    std::string PortTest(int port)
    {
        // The port test reads the port control, not the stored block, and reports its verdict as
        // the text of the result field.
        PLATFORM_OperatorSetValue(panel, ROSETUPPANEL_ComPort, port);
        PLATFORM_OperatorCommit(panel, ROSETUPPANEL_TestPortButton);
        return Text(panel, ROSETUPPANEL_PortTestResult);
    }

    Pty reader;
    Pty other;
    int panel = 0;
};

TEST_F(ResultsOutputSetupTest, OffDimsEveryFieldAndSendsNothing)
{
    Open();
    EXPECT_EQ(0, Value(panel, ROSETUPPANEL_EnableSwitch));
    EXPECT_EQ(kOutputPort, Value(panel, ROSETUPPANEL_ComPort));
    for (int control : {ROSETUPPANEL_ComPort, ROSETUPPANEL_BaudRate, ROSETUPPANEL_SeparatorChar,
                        ROSETUPPANEL_SendSerialNumber, ROSETUPPANEL_PortTestResult, ROSETUPPANEL_TestPortButton,
                        ROSETUPPANEL_SendTestLineButton, ROSETUPPANEL_PortFrame, ROSETUPPANEL_FieldsFrame})
        EXPECT_EQ(1, Attribute(panel, control, ATTR_DIMMED)) << control;
    for (int control : {ROSETUPPANEL_EnableSwitch, ROSETUPPANEL_OkButton, ROSETUPPANEL_CancelButton,
                        ROSETUPPANEL_DefaultsButton})
        EXPECT_EQ(0, Attribute(panel, control, ATTR_DIMMED)) << control;
    // Pressing the dimmed send button starts no output thread.
    PLATFORM_OperatorCommit(panel, ROSETUPPANEL_SendTestLineButton);
    EXPECT_EQ(0, RESULTSOUTPUT_GetThreadCount());

    PLATFORM_OperatorSetValue(panel, ROSETUPPANEL_EnableSwitch, 1);
    EXPECT_EQ(0, Attribute(panel, ROSETUPPANEL_SendLocation, ATTR_DIMMED));

    // Opening again keeps the one dialog with its edits.
    ResultsOutputSetup_LoadPanel();
    EXPECT_EQ(panel, GetActivePanel());
    EXPECT_EQ(1, Value(panel, ROSETUPPANEL_EnableSwitch));
}

TEST_F(ResultsOutputSetupTest, DefaultsShowTheDefaultBlockAndStoreNothing)
{
    gAppSettings.resultsOutput.baudRate = 9600;
    gAppSettings.resultsOutput.separatorChar = ';';
    gAppSettings.resultsOutput.sendLocation = 0;
    gAppSettings.resultsOutput.sendSerialNumber = 1;
    Open();
    // Copied after Open, so the memcmp below compares the whole stored block byte for byte.
    const ResultsOutputSettings before = gAppSettings.resultsOutput;
    EXPECT_EQ(9600, Value(panel, ROSETUPPANEL_BaudRate));
    EXPECT_EQ(';', Value(panel, ROSETUPPANEL_SeparatorChar));
    PLATFORM_OperatorCommit(panel, ROSETUPPANEL_DefaultsButton);
    // The confirmation comes first; the values below show that it was accepted.
    EXPECT_EQ("Set default values?", popups.back());
    // The default block is shown whatever was stored: port 8 although COM22 was set, and 44, the
    // code of ',', as the separator.
    EXPECT_EQ(8, Value(panel, ROSETUPPANEL_ComPort));
    EXPECT_EQ(115200, Value(panel, ROSETUPPANEL_BaudRate));
    EXPECT_EQ(44, Value(panel, ROSETUPPANEL_SeparatorChar));
    EXPECT_EQ(10, Value(panel, ROSETUPPANEL_TerminatorChar));
    EXPECT_EQ(0, Value(panel, ROSETUPPANEL_StartChar));
    int on = 0;
    // Seven of these switches are on, matching the seven send switches the default block turns on;
    // serial number is among the ones left off.
    for (int control = ROSETUPPANEL_SendLocation; control <= ROSETUPPANEL_SendSerialNumber; ++control)
        on += Value(panel, control);
    EXPECT_EQ(7, on);
    EXPECT_EQ(0, Value(panel, ROSETUPPANEL_SendSerialNumber));
    PLATFORM_OperatorCommit(panel, ROSETUPPANEL_CancelButton);
    EXPECT_EQ(0, memcmp(&before, &gAppSettings.resultsOutput, sizeof before));
}

TEST_F(ResultsOutputSetupTest, TestLineGoesOutAndTheOutputOutlivesCancel)
{
    Open();
    Enable();
    PLATFORM_OperatorCommit(panel, ROSETUPPANEL_SendTestLineButton);
    const std::string line = ReadLine();
    // The test line carries fixed sample values in the default field order.
    ASSERT_EQ(0u, line.find("LOC001,ID1234,450,HM,Flooded,455,")) << line;
    // Date and time, a separator, a line feed.
    EXPECT_EQ(strlen("LOC001,ID1234,450,HM,Flooded,455,") + 19 + 2, line.size()) << line;
    EXPECT_EQ(",\n", line.substr(line.size() - 2));
    PLATFORM_OperatorCommit(panel, ROSETUPPANEL_CancelButton);
    // The output started by the test line keeps running after Cancel, even though the stored block
    // still says off.
    EXPECT_EQ(1, RESULTSOUTPUT_GetThreadCount());
    EXPECT_EQ(0, gAppSettings.resultsOutput.enabled);
}

TEST_F(ResultsOutputSetupTest, OkStoresSavesAndRestartsTheOutput)
{
    Open();
    Enable();
    PLATFORM_OperatorSetValue(panel, ROSETUPPANEL_SeparatorChar, 0xB0);  // a code above 127 stays itself
    PLATFORM_OperatorSetValue(panel, ROSETUPPANEL_StartChar, '$');
    PLATFORM_OperatorSetValue(panel, ROSETUPPANEL_SendDateTime, 0);
    PLATFORM_OperatorSetValue(panel, ROSETUPPANEL_CtsHandshake, 1);
    PLATFORM_OperatorCommit(panel, ROSETUPPANEL_OkButton);

    const ResultsOutputSettings &a = gAppSettings.resultsOutput;
    EXPECT_EQ(1, a.enabled);
    EXPECT_EQ(kOutputPort, a.comPort);
    // Written as char(0xB0) so both sides have the same type, whichever sign char has.
    EXPECT_EQ(char(0xB0), a.separatorChar);
    EXPECT_EQ('$', a.startChar);
    EXPECT_EQ(0, a.sendDateTime);
    EXPECT_EQ(1, a.ctsHandshake);
    EXPECT_EQ(255, a.lineSize);
    std::ifstream in(std::string(APPSETTINGS_GetLocalAppDataPath()) + "/appdata.dat", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(size_t(APPSETTINGS_RECORD_SIZE), file.size());
    // In appdata.dat, enabled is at offset 416, comPort at 420 and the separator byte at 433, the
    // same offsets ResultsOutputTest checks.
    EXPECT_EQ(1, file[416]);
    EXPECT_EQ(kOutputPort, file[420]);
    EXPECT_EQ(0xB0, file[433]);

    EXPECT_EQ(1, RESULTSOUTPUT_GetThreadCount());
    // A zeroed record gives the smallest line: an empty id, diameter 0, member type 0 as HM,
    // result 0 as Not Run, flooded distance 0, and no date because that switch was turned off.
    FmdTestRecord r{};
    strcpy(r.location, "L9");
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_SendFMDTestResults(&r));
    // The literal is split after each \xB0 because a hex escape takes every hex digit that
    // follows; "\xB00" would be one escape, not \xB0 followed by 0.
    EXPECT_EQ("$L9\xB0\xB0" "0\xB0" "HM\xB0" "Not Run\xB0" "0\xB0\n", ReadLine());
    // The dialog shows the stored code again.
    Open();
    // The stored code reads back as 176, not a negative number, so the dialog shows a code above
    // 127 unchanged.
    EXPECT_EQ(0xB0, Value(panel, ROSETUPPANEL_SeparatorChar));
}

TEST_F(ResultsOutputSetupTest, PortTestNeverOpensAPortInUse)
{
    Open();
    Enable();
    // Port 0 is reported as invalid.
    EXPECT_EQ("Invalid Port Number", PortTest(0));
    EXPECT_EQ("COM23 Opened Ok", PortTest(kOtherPort));
    EXPECT_EQ("COM23 Opened Ok", PortTest(kOtherPort));  // and closed again

    // The running output's port.
    PLATFORM_OperatorCommit(panel, ROSETUPPANEL_SendTestLineButton);
    ASSERT_EQ(0u, ReadLine().find("LOC001"));
    // The output's own port is reported in use, and the output keeps sending afterwards, so the
    // port test neither took the port nor closed it.
    EXPECT_EQ("COM22 In Use", PortTest(kOutputPort));
    FmdTestRecord r{};
    strcpy(r.location, "STILL");
    ASSERT_EQ(ERROR__SUCCESS, RESULTSOUTPUT_SendFMDTestResults(&r));
    EXPECT_EQ(0u, ReadLine().find("STILL,"));

    // A port held elsewhere (here under another COM number).
    TEST_MapComPort(30, other.SlavePath());
    // The same device opened as COM30 makes COM23 show as in use, so the check looks at the device
    // and not only at the COM number.
    ASSERT_EQ(0, OpenComConfig(30, nullptr, 115200, PARITY_NONE, 8, 1, 0, -1));
    EXPECT_EQ("COM23 In Use", PortTest(kOtherPort));
    CloseCom(30);

    TEST_MapComPort(24, tmp.File("no-such-port"));
    // The map points at a path that does not exist; the test pins only the port name and the
    // absence of success, not the wording.
    const std::string missing = PortTest(24);
    EXPECT_NE(std::string::npos, missing.find("COM24")) << missing;
    EXPECT_EQ(std::string::npos, missing.find("Opened Ok")) << missing;
}

}  // namespace
