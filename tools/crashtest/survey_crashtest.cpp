// Crash safety of the survey save: a child process saves one of two surveys
// over the same file in a loop and is killed with SIGKILL at random moments.
// After every kill the file must be exactly one of the two surveys, byte for
// byte, and read back whole, and opening it must remove the temporary file
// the killed save left beside it.
//
//   survey_crashtest [kills=200] [folder=/tmp]
//
// Exit status 0 when every kill left a whole survey.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/EventLoop.h"
#include "survey/Surveys.h"

namespace {

constexpr int kTests = 40;  // below the popup's threshold: no window needed

using Bytes = std::vector<char>;

Bytes ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Survey `which` (0 or 1): tests whose texts and results tell the two apart.
void MakeSurvey(int which)
{
    SurveyHeader header = {};
    snprintf(header.title, sizeof header.title, "Crash test survey %c", 'A' + which);
    SURVEYS_Create(&header);
    for (int i = 0; i < kTests + which; ++i) {
        FmdTestRecord t = {};
        t.result = FMD_RESULT__DRY + (i + which) % 3;
        snprintf(t.testId, sizeof t.testId, "%c%d", 'A' + which, i + 1);
        memset(t.notes, 'a' + which, sizeof t.notes);
        for (auto &cycle : t.cycles)
            memset(cycle.aScan, i + which, sizeof cycle.aScan);
        SURVEYS_InsertTest(&t);
    }
}

[[noreturn]] void SaveForever(const std::string &path)
{
    for (int which = 1;; which ^= 1) {
        MakeSurvey(which);
        if (SURVEYS_SaveToFile(path.c_str()) != 0)
            _exit(3);
    }
}

// Entries of a folder, "." and ".." left out.
int Entries(const std::string &folder)
{
    int n = 0;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            n += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
        closedir(d);
    }
    return n;
}

}  // namespace

int main(int argc, char *argv[])
{
    const int kills = argc > 1 ? atoi(argv[1]) : 200;
    const std::string folder = std::string(argc > 2 ? argv[2] : "/tmp") + "/survey-crashtest-" +
                               std::to_string(getpid());
    if (mkdir(folder.c_str(), 0755) != 0) {
        perror(folder.c_str());
        return 2;
    }
    PLATFORM_SetMainThread();
    SURVEYS_Init();

    // The two surveys as whole files.
    Bytes images[2];
    for (int which = 0; which < 2; ++which) {
        const std::string image = folder + "/image.csf";
        MakeSurvey(which);
        if (SURVEYS_SaveToFile(image.c_str()) != 0)
            return 2;
        images[which] = ReadAll(image);
        unlink(image.c_str());
    }
    const std::string path = folder + "/survey.csf";
    MakeSurvey(0);
    SURVEYS_SaveToFile(path.c_str());

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayUs(0, 150000);
    int seen[2] = {0, 0};
    for (int k = 1; k <= kills; ++k) {
        const pid_t child = fork();
        if (child == 0)
            SaveForever(path);
        usleep(delayUs(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFSIGNALED(status)) {
            fprintf(stderr, "kill %d: the saver stopped by itself (status %d)\n", k, status);
            return 1;
        }
        const Bytes now = ReadAll(path);
        const int which = now == images[0] ? 0 : (now == images[1] ? 1 : -1);
        if (which < 0) {
            fprintf(stderr, "kill %d: the file is neither survey (%zu bytes)\n", k, now.size());
            return 1;
        }
        seen[which]++;
        if (SURVEYS_ReadFromFile(path.c_str()) != 0 || SURVEYS_NumberOfTestResults() != kTests + which) {
            fprintf(stderr, "kill %d: the survey does not read back whole\n", k);
            return 1;
        }
        // Opening the survey removes what the killed save left beside it.
        const int left = Entries(folder) - 1;
        if (left != 0) {
            fprintf(stderr, "kill %d: %d unfinished save(s) left beside the survey after opening it\n", k, left);
            return 1;
        }
    }
    printf("%d kills: every file whole (%d times the first survey, %d times the second)\n", kills, seen[0], seen[1]);
    // Whatever is left is ours to clean up.
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                unlink((folder + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(folder.c_str());
    return 0;
}
