/*
 * Drives the Report Setup dialog through operator presses and checks where a chosen logo ends up:
 * a copy in the application-data folder, a name in the report settings stored only on OK, the path
 * the reports use after a restart, and the picture inside a generated PDF. Every file popup is
 * answered from nextChoice, which is set just before the press that opens it. Every popup is
 * recorded, so refusal messages can be compared word for word. TearDown closes the dialog, so each
 * test opens a fresh panel.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "core/AppSettings.h"
#include "report/ReportSetupPanel.h"
#include "report/SystemTestReportDocument.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/NamedPipe.h"

namespace {

class ReportSetup : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        appData = APPSETTINGS_GetLocalAppDataPath();
        // Replaces the responder the base fixture installed, so that file popups answer with
        // nextChoice instead of the report path.
        PLATFORM_SetPopupResponder([this](PopupRequest &request) {
            recorded.push_back({request.kind, request.title, request.message});
            if (request.kind != POPUP_FILE_SELECT)
                return 1;
            fileRequests.push_back(request);
            request.path = nextChoice;
            // An empty choice returns 0, which the dialog treats as nothing chosen;
            // OkWithoutACustomLogoClearsTheFolderOfJpegs relies on this.
            return nextChoice.empty() ? 0 : 1;
        });
    }
    void TearDown() override
    {
        ReportSetup_ClosePanel();
        ReportFixture::TearDown();
    }

    // A JPEG of the given size outside the application-data folder.
    std::string MakeJpeg(const char *name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 30));
        const std::string path = tmp.File(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "JPG"));
        return path;
    }
    std::string InAppData(const char *name) const { return appData + "/" + name; }

    int Open()
    {
        ReportSetup_LoadPanel();
        ProcessSystemEvents();
        // The title check makes a test fail early if the active panel is not the setup dialog.
        const int panel = GetActivePanel();
        char title[64] = "";
        GetPanelAttribute(panel, ATTR_TITLE, title);
        EXPECT_STREQ("Report Setup", title);
        return panel;
    }
    void Press(int panel, int control)
    {
        // An ASSERT inside a void helper ends only this helper, but gtest still marks the test as
        // failed.
        ASSERT_GE(PLATFORM_OperatorCommit(panel, control), 0);
        ProcessSystemEvents();
    }
    void ChooseLogo(int panel, const std::string &path)
    {
        nextChoice = path;
        Press(panel, REPORTSETUP_ChooseLogoButton);
    }
    static std::string StoredName()
    {
        const ReportSettings &rs = APPSETTINGS_Get()->reportSettings;
        // logoFilename is a fixed array that may be filled to its end with no terminator, so
        // strnlen bounds the read by its size.
        return std::string(rs.logoFilename, strnlen(rs.logoFilename, sizeof rs.logoFilename));
    }
    // What the program reads at its next start.
    static void Restart()
    {
        // Defaults are set first, so every value checked afterwards comes from the saved file and
        // not from what was left in memory.
        APPSETTINGS_SetDefaultValues();
        ASSERT_EQ(0, APPSETTINGS_LoadApplicationSettings());
    }

    std::string appData;
    std::string nextChoice;
};

TEST_F(ReportSetup, DefaultsUseTheLogoBesideTheProgram)
{
    // With no custom logo stored, the logo path ends in the default file's name and that file is
    // present.
    const std::string logo = APPSETTINGS_GetReportLogoFilename();
    EXPECT_EQ("Tarvex Logo.jpg", logo.substr(logo.rfind('/') + 1));
    EXPECT_TRUE(Exists(logo)) << logo;
    const int panel = Open();
    int on = -1;
    GetCtrlVal(panel, REPORTSETUP_CustomLogoSwitch, &on);
    EXPECT_EQ(0, on);
    ReportSetup_LoadPanel();  // already open: nothing new
    ProcessSystemEvents();
    EXPECT_EQ(panel, GetActivePanel());
}

TEST_F(ReportSetup, ChosenLogoSurvivesARestartAndReachesTheReports)
{
    const std::string old = MakeJpeg("old.jpg", 10, 10);
    // An older JPEG placed in the folder shows that OK removes JPEGs other than the chosen one.
    ASSERT_EQ(0, rename(old.c_str(), InAppData("old.jpg").c_str()));
    const std::string chosen = MakeJpeg("Client Logo.jpg", 240, 60);

    const int panel = Open();
    ChooseLogo(panel, chosen);
    // Choosing opens exactly one file popup: a load dialog limited to *.jpg.
    ASSERT_EQ(1u, fileRequests.size());
    EXPECT_EQ("Custom Logo File", fileRequests[0].title);
    EXPECT_EQ("*.jpg", fileRequests[0].fileTypeList);
    EXPECT_EQ(VAL_LOAD_BUTTON, fileRequests[0].buttonLabel);
    int on = 0;
    GetCtrlVal(panel, REPORTSETUP_CustomLogoSwitch, &on);
    EXPECT_EQ(1, on);
    EXPECT_EQ(0, APPSETTINGS_Get()->reportSettings.useCustomLogo) << "stored only on OK";
    Press(panel, REPORTSETUP_OkButton);

    // After OK the copy is in the folder and the older JPEG is gone; Restart then shows that the
    // choice was written to the settings file.
    EXPECT_TRUE(Exists(InAppData("Client Logo.jpg")));
    EXPECT_FALSE(Exists(InAppData("old.jpg")));
    Restart();
    EXPECT_EQ(1, APPSETTINGS_Get()->reportSettings.useCustomLogo);
    EXPECT_EQ("Client Logo.jpg", StoredName());
    EXPECT_EQ(InAppData("Client Logo.jpg"), APPSETTINGS_GetReportLogoFilename());

    // The report's own save popup gets the PDF path through the same nextChoice.
    nextChoice = outputPath;
    RunWorker(SYSTEMTESTREPORTPDF_GenerateReportThread, nullptr);
    ASSERT_TRUE(Exists(outputPath));
    const std::string images = Run("pdfimages -list '" + outputPath + "' | tail -n +3");
    // pdfimages lists width and then height, and 240 by 60 is the chosen logo's size, so the PDF
    // carries the custom picture.
    EXPECT_NE(std::string::npos, images.find(" 240    60 ")) << images;
}

TEST_F(ReportSetup, CancelStoresNothingAndKeepsTheCopy)
{
    const std::string chosen = MakeJpeg("maybe.jpg", 50, 20);
    const int panel = Open();
    ChooseLogo(panel, chosen);
    Press(panel, REPORTSETUP_CancelButton);
    EXPECT_EQ(0, APPSETTINGS_Get()->reportSettings.useCustomLogo);
    EXPECT_EQ("", StoredName());
    // The copy made when the file was chosen stays in the folder, although Cancel stores neither
    // the switch nor the name.
    EXPECT_TRUE(Exists(InAppData("maybe.jpg")));
}

TEST_F(ReportSetup, SwitchOffKeepsTheNameAndItsFile)
{
    const std::string chosen = MakeJpeg("keep.jpg", 50, 20);
    int panel = Open();
    ChooseLogo(panel, chosen);
    Press(panel, REPORTSETUP_OkButton);

    panel = Open();
    // Turning the switch off keeps the stored name and its copy, but the logo path goes back to
    // the default file.
    ASSERT_GE(PLATFORM_OperatorSetValue(panel, REPORTSETUP_CustomLogoSwitch, 0), 0);
    ProcessSystemEvents();
    Press(panel, REPORTSETUP_OkButton);
    EXPECT_EQ(0, APPSETTINGS_Get()->reportSettings.useCustomLogo);
    EXPECT_EQ("keep.jpg", StoredName());
    EXPECT_TRUE(Exists(InAppData("keep.jpg")));
    const std::string logo = APPSETTINGS_GetReportLogoFilename();
    EXPECT_EQ("Tarvex Logo.jpg", logo.substr(logo.rfind('/') + 1));
}

// A chosen file that cannot be the logo is refused with the reason, and the
// logo stays the one chosen before.
TEST_F(ReportSetup, AFileThatIsNoReadableJpegIsRefusedWithTheReason)
{
    std::ofstream(tmp.File("notes.jpg")) << "Not a picture at all";
    std::ofstream(tmp.File("empty.jpg"));
    NamedPipe pipe(tmp.File("pipe.jpg"));
    ASSERT_TRUE(pipe.Made());
    const std::string taken = MakeJpeg("taken.jpg", 20, 20);
    ASSERT_EQ(0, mkdir(InAppData("taken.jpg").c_str(), 0700));  // a folder in the way of its copy
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {tmp.File("notes.jpg"), "\"notes.jpg\" is not a readable JPEG image:\rUnsupported image format."},
        {tmp.File("empty.jpg"), "\"empty.jpg\" is not a readable JPEG image:\rUnsupported image format."},
        {pipe.path, "\"pipe.jpg\" is not a readable JPEG image:\rNot a file."},
        {tmp.File("missing.jpg"), "\"missing.jpg\" is not a readable JPEG image:\rNot found."},
        {taken, "\"taken.jpg\" could not be copied into the program's data folder:\rA file is in the way."},
    };
    const int panel = Open();
    // A good logo is chosen first; each refusal must leave it in place, and OK after the loop
    // confirms this.
    ChooseLogo(panel, MakeJpeg("Client Logo.jpg", 240, 60));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared for each case, so recorded holds only this choice: the file popup first, then
        // the message.
        recorded.clear();
        ChooseLogo(panel, c.path);
        ASSERT_EQ(2u, recorded.size());
        EXPECT_EQ(POPUP_MESSAGE, recorded[1].kind);
        EXPECT_EQ("Custom Logo File", recorded[1].title);
        EXPECT_EQ(c.message + "\r\rThe logo is unchanged.", recorded[1].message);
    }
    EXPECT_FALSE(pipe.Rescued()) << "the check waited on the pipe";
    Press(panel, REPORTSETUP_OkButton);
    EXPECT_EQ(1, APPSETTINGS_Get()->reportSettings.useCustomLogo);
    EXPECT_EQ("Client Logo.jpg", StoredName());
    // None of the refused files got a copy; taken.jpg is left out because the test made a folder
    // under that name.
    for (const char *name : {"notes.jpg", "empty.jpg", "pipe.jpg", "missing.jpg"})
        EXPECT_FALSE(Exists(InAppData(name))) << name;
}

TEST_F(ReportSetup, OkWithoutACustomLogoClearsTheFolderOfJpegs)
{
    // Two JPEGs are put straight into the folder with the custom-logo switch off; OK must delete
    // them and keep the settings file.
    for (const char *name : {"a.jpg", "b.jpg"}) {
        const std::string made = MakeJpeg(name, 8, 8);
        ASSERT_EQ(0, rename(made.c_str(), InAppData(name).c_str()));
    }
    const int panel = Open();
    nextChoice.clear();
    Press(panel, REPORTSETUP_ChooseLogoButton);  // nothing chosen: nothing changes
    Press(panel, REPORTSETUP_OkButton);
    EXPECT_FALSE(Exists(InAppData("a.jpg")));
    EXPECT_FALSE(Exists(InAppData("b.jpg")));
    EXPECT_TRUE(Exists(InAppData("appdata.dat")));
}

}  // namespace
