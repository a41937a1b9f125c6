// The recent-survey list and "recent.dat": order, persistence, and files
// that must not turn into menu items.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/AppDataFixture.h"
#include "survey/RecentSurveyList.h"

namespace {

class RecentSurveyListTest : public AppDataFixture
{
protected:
    // Each test loads whatever recent.dat the fixture's folder holds before its own steps.
    void SetUp() override
    {
        AppDataFixture::SetUp();
        RECENTSURVEYLIST_Initialise();
    }

    // Copies the list in order; each entry is bounded by RECENT_SURVEY_PATH_LEN, so an entry
    // without a zero still gives a finite string.
    static std::vector<std::string> Entries()
    {
        std::vector<std::string> list;
        const RecentSurveyPath *paths = RECENTSURVEYLIST_GetList();
        for (int i = 0; i < RECENTSURVEYLIST_GetNumItemsInList(); ++i)
            list.emplace_back(paths[i], strnlen(paths[i], RECENT_SURVEY_PATH_LEN));
        return list;
    }

    // The exact bytes recent.dat should hold: RECENT_SURVEY_COUNT zero-filled slots of
    // RECENT_SURVEY_PATH_LEN bytes each, with paths filling the slots from the first.
    static std::vector<uint8_t> Image(const std::vector<std::string> &paths)
    {
        std::vector<uint8_t> bytes(RECENT_SURVEY_COUNT * RECENT_SURVEY_PATH_LEN, 0);
        for (size_t i = 0; i < paths.size(); ++i)
            memcpy(&bytes[i * RECENT_SURVEY_PATH_LEN], paths[i].data(), paths[i].size());
        return bytes;
    }
};

using Paths = std::vector<std::string>;

// Only the head of the list is compared: A added after B is stored again, so A appears twice.
TEST_F(RecentSurveyListTest, MostRecentFirstOnlyTheHeadIsCompared)
{
    // Still ERROR__FILE_OPEN on this second call, because no add has written the file yet.
    EXPECT_EQ(ERROR__FILE_OPEN, RECENTSURVEYLIST_Initialise());  // first run: no file
    EXPECT_EQ(0, RECENTSURVEYLIST_GetNumItemsInList());

    EXPECT_EQ(0, RECENTSURVEYLIST_AddSurveyToList("/s/A.csf"));
    EXPECT_EQ(0, RECENTSURVEYLIST_AddSurveyToList("/s/B.csf"));
    EXPECT_EQ(0, RECENTSURVEYLIST_AddSurveyToList("/s/A.csf"));
    EXPECT_EQ((Paths{"/s/A.csf", "/s/B.csf", "/s/A.csf"}), Entries());

    // Saving the survey just opened leaves the file as it was.
    struct stat before = {};
    ASSERT_EQ(0, stat(File("recent.dat").c_str(), &before));
    EXPECT_EQ(ERROR__CANCELLED, RECENTSURVEYLIST_AddSurveyToList("/s/A.csf"));
    EXPECT_EQ(ERROR__NULL_POINTER, RECENTSURVEYLIST_AddSurveyToList(nullptr));
    EXPECT_EQ(Image({"/s/A.csf", "/s/B.csf", "/s/A.csf"}), ReadBytes("recent.dat"));

    // The next run reads the same list back.
    EXPECT_EQ(0, RECENTSURVEYLIST_Initialise());
    EXPECT_EQ((Paths{"/s/A.csf", "/s/B.csf", "/s/A.csf"}), Entries());
}

TEST_F(RecentSurveyListTest, AnEleventhPathDropsTheOldest)
{
    // Adds /s/0 to /s/RECENT_SURVEY_COUNT, one more than the list holds; the newest comes first
    // and /s/0 is pushed out, leaving /s/1 last.
    for (int i = 0; i <= RECENT_SURVEY_COUNT; ++i)
        ASSERT_EQ(0, RECENTSURVEYLIST_AddSurveyToList(("/s/" + std::to_string(i) + ".csf").c_str()));
    const Paths list = Entries();
    ASSERT_EQ(size_t(RECENT_SURVEY_COUNT), list.size());
    EXPECT_EQ("/s/10.csf", list.front());
    EXPECT_EQ("/s/1.csf", list.back());
}

TEST_F(RecentSurveyListTest, ShortEntriesAreNotCountedAndTheLastFolderComesFromTheHead)
{
    // Pre-filled so the check shows GetLastDirectory writes an empty string while the list is
    // empty.
    char folder[RECENT_SURVEY_PATH_LEN] = "x";
    RECENTSURVEYLIST_GetLastDirectory(folder);
    EXPECT_STREQ("", folder);

    // The middle slot is skipped when counting, and the last folder comes from the head
    // "/a/b/c.csf", giving "/a/b".
    WriteBytes("recent.dat", Image({"/a/b/c.csf", "/x/y", "/z/w/v.csf"}));
    EXPECT_EQ(0, RECENTSURVEYLIST_Initialise());
    EXPECT_EQ(2, RECENTSURVEYLIST_GetNumItemsInList());  // "/x/y" has 4 characters
    RECENTSURVEYLIST_GetLastDirectory(folder);
    EXPECT_STREQ("/a/b", folder);
}

TEST_F(RecentSurveyListTest, PathsThatDoNotFitAnEntryAreNotStored)
{
    ASSERT_EQ(0, RECENTSURVEYLIST_AddSurveyToList("/s/A.csf"));
    // "/", the 'p's and ".csf" come to one byte short of a slot, leaving room for the zero; one
    // character more is refused.
    const std::string longest = "/" + std::string(RECENT_SURVEY_PATH_LEN - 6, 'p') + ".csf";  // 259 characters
    const std::string tooLong = longest + "x";
    EXPECT_EQ(ERROR__DATA, RECENTSURVEYLIST_AddSurveyToList(tooLong.c_str()));
    // A line break inside a path is refused just as an overlong path is.
    EXPECT_EQ(ERROR__DATA, RECENTSURVEYLIST_AddSurveyToList("/s/line\nbreak.csf"));
    EXPECT_EQ((Paths{"/s/A.csf"}), Entries());

    EXPECT_EQ(0, RECENTSURVEYLIST_AddSurveyToList(longest.c_str()));
    EXPECT_EQ(0, RECENTSURVEYLIST_Initialise());
    EXPECT_EQ((Paths{longest, "/s/A.csf"}), Entries());
}

TEST_F(RecentSurveyListTest, DamagedFilesGiveAnEmptyList)
{
    // Each damaged image changes one thing in a valid two-entry image.
    const std::vector<uint8_t> good = Image({"/s/A.csf", "/s/B.csf"});
    std::vector<uint8_t> noTerminator = good;
    // Fills the whole second slot, so it has no terminating zero.
    memset(&noTerminator[RECENT_SURVEY_PATH_LEN], 'q', RECENT_SURVEY_PATH_LEN);
    std::vector<uint8_t> junkAfterPath = good;
    // Byte 100 lies in the first slot after its path's zero.
    junkAfterPath[100] = 'j';
    std::vector<uint8_t> controlBytes = good;
    // Byte 3 replaces the 'A' of "/s/A.csf" with a line feed.
    controlBytes[3] = '\n';
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 1000)},
        {"longer", longer},
        {"entry without its zero", noTerminator},
        {"bytes after a path", junkAfterPath},
        {"control bytes", controlBytes},
    };
    for (const auto &c : cases) {
        WriteBytes("recent.dat", c.bytes);
        // Each damaged file must fail and leave an empty list, rather than keep the entries loaded
        // before.
        EXPECT_EQ(ERROR__FILE_READ, RECENTSURVEYLIST_Initialise()) << c.what;
        EXPECT_EQ(0, RECENTSURVEYLIST_GetNumItemsInList()) << c.what;
    }
    // The good image loading afterwards shows that each failure came from the damage alone.
    WriteBytes("recent.dat", good);
    EXPECT_EQ(0, RECENTSURVEYLIST_Initialise());
    EXPECT_EQ((Paths{"/s/A.csf", "/s/B.csf"}), Entries());
}

TEST_F(RecentSurveyListTest, AFailedWriteKeepsTheOldFileAndTheNewOrderInMemory)
{
    ASSERT_EQ(0, RECENTSURVEYLIST_AddSurveyToList("/s/A.csf"));
    {
        FileSizeLimit full(100);  // the list does not fit on the disk
        ASSERT_TRUE(full.Active());
        EXPECT_NE(0, RECENTSURVEYLIST_AddSurveyToList("/s/B.csf"));
    }
    // The in-memory order already has B first despite the failed write, while the file still holds
    // the one-entry image written earlier.
    EXPECT_EQ((Paths{"/s/B.csf", "/s/A.csf"}), Entries());
    EXPECT_EQ(Image({"/s/A.csf"}), ReadBytes("recent.dat"));
}

}  // namespace
