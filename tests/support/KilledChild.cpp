/*
 * Runs work in a forked child and kills it with SIGKILL once the child writes one byte on a pipe,
 * so a test can stop a save at an exact point. The parent passes only if it read that byte and the
 * child died of SIGKILL.
 */
#include "tests/support/KilledChild.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

void TEST_WaitToBeKilled(int tell)
{
    const char here = 'k';
    if (write(tell, &here, 1) == 1)
        for (;;)
            pause();
    _exit(2);
}

::testing::AssertionResult TEST_RunChildKilledPartWay(const std::function<void(int tell)> &work)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "no pipe";
    const pid_t child = fork();
    if (child < 0)
        return ::testing::AssertionFailure() << "no child";
    if (child == 0) {
        close(pipeFds[0]);
        work(pipeFds[1]);
        _exit(1);  // the work ended before it got there
    }
    // The parent closes its copy of the writing end, so read returns end of file when the child
    // exits without telling, instead of blocking.
    close(pipeFds[1]);
    char told = 0;
    ssize_t got;
    while ((got = read(pipeFds[0], &told, 1)) < 0 && errno == EINTR) {
    }
    close(pipeFds[0]);
    kill(child, SIGKILL);
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return ::testing::AssertionFailure() << "the child was not waited for";
    if (got != 1)
        return ::testing::AssertionFailure() << "the save ended before it got there, status " << status;
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return ::testing::AssertionFailure() << "status " << status;
    return ::testing::AssertionSuccess();
}
