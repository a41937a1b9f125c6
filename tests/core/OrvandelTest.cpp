// The user's folders: local application data from XDG_DATA_HOME or the home
// folder, documents from the XDG user-dirs settings, and the buffer rules.
#include "core/AppLog.h"
#include "core/AppSettings.h"
#include "core/Orvandel.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// A marker value: Set removes the variable instead of setting it to this text.
const char kUnset[] = "<unset>";

// Home folder from the password database for the current user, using the reentrant call. Empty if
// the lookup fails or finds no entry. The tests expect it whenever HOME is unset or relative.
std::string PasswordHome()
{
    passwd entry{};
    passwd *found = nullptr;
    char buf[16384];
    if (getpwuid_r(getuid(), &entry, buf, sizeof buf, &found) != 0 || !found)
        return "";
    return found->pw_dir;
}

// Sets (or with kUnset removes) environment variables for one scope.
class ScopedEnv
{
public:
    // The original value is saved only the first time a name is set, so setting it again in the
    // same scope still restores the value from before the scope.
    void Set(const char *name, const std::string &value)
    {
        if (!saved_.count(name)) {
            const char *old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value == kUnset)
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    // Each variable that was touched is put back, or removed again if it did not exist before.
    ~ScopedEnv()
    {
        for (const auto &[name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // nullopt means the variable was absent when first touched.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Orvandel, LocalAppDataFolder)
{
    const std::string pw = PasswordHome();
    ASSERT_FALSE(pw.empty());
    // An absolute XDG_DATA_HOME is used with any trailing slash dropped. If it is relative or
    // empty, the path falls back to HOME/.local/share. If HOME is unset or relative, the password
    // home is used instead. The given name is always appended as the last part of the path.
    struct Case
    {
        std::string dataHome;
        std::string home;
        std::string expected;
    } cases[] = {
        {"/srv/data", "/home/op", "/srv/data/Tarvex K7-FMD"},
        {"/srv/data/", "/home/op", "/srv/data/Tarvex K7-FMD"},
        {"relative/data", "/home/op", "/home/op/.local/share/Tarvex K7-FMD"},
        {"", "/home/op", "/home/op/.local/share/Tarvex K7-FMD"},
        {kUnset, "/home/op/", "/home/op/.local/share/Tarvex K7-FMD"},
        {kUnset, kUnset, pw + "/.local/share/Tarvex K7-FMD"},
        {kUnset, "relative/home", pw + "/.local/share/Tarvex K7-FMD"},
    };
    for (const Case &c : cases) {
        ScopedEnv env;
        env.Set("XDG_DATA_HOME", c.dataHome);
        env.Set("HOME", c.home);
        // A longer earlier text must be replaced entirely.
        char dst[260];
        // Filled with 259 'z' plus a NUL, so a result that overwrote only a prefix of the buffer
        // would show in the comparison.
        std::memset(dst, 'z', sizeof dst - 1);
        dst[sizeof dst - 1] = '\0';
        EXPECT_EQ(ORVANDEL_GetLocalAppDataPath(dst, sizeof dst, "Tarvex K7-FMD"), 0) << c.dataHome << " " << c.home;
        EXPECT_EQ(std::string(dst), c.expected) << c.dataHome << " " << c.home;
    }
}

TEST(Orvandel, ResultThatDoesNotFitLeavesTheBufferAndIsLogged)
{
    TempDir tmp;
    ScopedEnv env;
    env.Set("XDG_DATA_HOME", tmp.path);
    // Sets up the application data folder under the temporary XDG_DATA_HOME before the refused
    // calls below.
    ASSERT_EQ(APPSETTINGS_InitLocalAppDataPath(), 0);
    ASSERT_EQ(APPSETTINGS_CheckAppDataFolderExists(), 0);

    const std::string expected = tmp.path + "/sub";
    char dst[300] = "unchanged";
    // The size counts the terminator: a buffer exactly as long as the text is one byte short, so
    // the call returns 1 and leaves the buffer as it was, while one more byte succeeds.
    EXPECT_EQ(ORVANDEL_GetLocalAppDataPath(dst, expected.size(), "sub"), 1);
    EXPECT_STREQ(dst, "unchanged");
    EXPECT_EQ(ORVANDEL_GetMyDocumentsPath(dst, 1), 1);
    EXPECT_STREQ(dst, "unchanged");
    EXPECT_EQ(ORVANDEL_GetLocalAppDataPath(dst, expected.size() + 1, "sub"), 0);
    EXPECT_EQ(std::string(dst), expected);

    // A data folder over 300 characters long cannot fit in a 260-byte buffer.
    env.Set("XDG_DATA_HOME", "/" + std::string(300, 'd'));
    char small[260] = "unchanged";
    EXPECT_EQ(ORVANDEL_GetLocalAppDataPath(small, sizeof small, "Tarvex K7-FMD"), 1);
    EXPECT_STREQ(small, "unchanged");

    std::ifstream in(APPLOG_GetFilenameIncPath(), std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    size_t lines = 0;
    // Each search starts one character after the previous match, so every occurrence of the
    // failure text in the log is counted once.
    for (size_t at = 0; (at = log.str().find("ORVANDEL_GetLocalAppDataPath::CDotNetInvokeGenericMember=", at)) !=
                        std::string::npos;
         ++at)
        ++lines;
    EXPECT_EQ(lines, 3u) << log.str();
}

TEST(Orvandel, DocumentsFolder)
{
    // The documents folder comes from an absolute XDG_DOCUMENTS_DIR in the environment, or else
    // from the user-dirs.dirs entry. A value is used only if it is absolute or starts with $HOME
    // followed by a slash. Leading spaces, CRLF line ends and escaped quotes are handled. A
    // relative value, another variable, an unclosed quote, a commented-out line or a missing file
    // all give the home folder.
    struct Case
    {
        const char *what;
        std::string envDocuments;  // XDG_DOCUMENTS_DIR in the environment
        const char *userDirs;      // content of user-dirs.dirs, nullptr for none
        bool configInHome;         // file under $HOME/.config, XDG_CONFIG_HOME unset
        std::string expected;      // "~" stands for the home folder
    } cases[] = {
        {"home relative", kUnset, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", false, "~/Dokumente"},
        {"absolute, trailing slash", kUnset, "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", false, "/srv/docs"},
        {"among other entries", kUnset,
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"$HOME/My "
         "\\\"Docs\\\"\"\r\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
         false, "~/My \"Docs\""},
        {"config in home", kUnset, "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", true, "~/Docs"},
        {"environment overrides", "/env/docs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", false, "/env/docs"},
        {"relative environment ignored", "env/docs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", false, "~/Docs"},
        {"home itself", kUnset, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", false, "~"},
        {"relative value ignored", kUnset, "XDG_DOCUMENTS_DIR=\"Documents\"\n", false, "~"},
        {"other variable ignored", kUnset, "XDG_DOCUMENTS_DIR=\"$HOMEX/Docs\"\n", false, "~"},
        {"unclosed quote ignored", kUnset, "XDG_DOCUMENTS_DIR=\"$HOME/Docs\n", false, "~"},
        {"commented out", kUnset, "#XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", false, "~"},
        {"no file", kUnset, nullptr, false, "~"},
    };
    for (const Case &c : cases) {
        TempDir tmp;
        const std::string home = tmp.path + "/home";
        // With configInHome the file goes to $HOME/.config and XDG_CONFIG_HOME is unset. Otherwise
        // it goes to a separate folder named by XDG_CONFIG_HOME.
        const std::string config = c.configInHome ? home + "/.config" : tmp.path + "/config";
        std::filesystem::create_directories(config);
        if (c.userDirs)
            std::ofstream(config + "/user-dirs.dirs") << c.userDirs;

        ScopedEnv env;
        env.Set("HOME", home);
        env.Set("XDG_CONFIG_HOME", c.configInHome ? std::string(kUnset) : config);
        env.Set("XDG_DOCUMENTS_DIR", c.envDocuments);
        std::string expected = c.expected;
        if (expected[0] == '~')
            expected = home + expected.substr(1);

        // Prefilled so the check shows the earlier text is replaced, not appended to.
        char dst[260] = "previous text";
        EXPECT_EQ(ORVANDEL_GetMyDocumentsPath(dst, sizeof dst), 0) << c.what;
        EXPECT_EQ(std::string(dst), expected) << c.what;
    }
}

TEST(Orvandel, DocumentsFallBackToThePasswordHome)
{
    ScopedEnv env;
    // With HOME unset and no user-dirs file, the documents path is the password home itself.
    env.Set("HOME", kUnset);
    env.Set("XDG_DOCUMENTS_DIR", kUnset);
    TempDir tmp;
    env.Set("XDG_CONFIG_HOME", tmp.path);  // no user-dirs.dirs there
    char dst[260] = "";
    EXPECT_EQ(ORVANDEL_GetMyDocumentsPath(dst, sizeof dst), 0);
    EXPECT_EQ(std::string(dst), PasswordHome());
}

} // namespace
