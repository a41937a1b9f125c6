/*
 * Looks up the current user's home folder with getpwuid_r. The buffer starts at the size sysconf
 * suggests, or 16384 bytes when it gives none, and doubles on each ERANGE until it reaches the 1
 * MiB cap.
 */
#include "platform/UserAccount.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

// Entries past this are not believable; stop growing the buffer.
static const size_t kMaxPasswdBuffer = 1u << 20;

std::string PLATFORM_HomeFromPasswordDatabase(void)
{
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    int rc;
    while ((rc = getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found)) == ERANGE &&
           buf.size() < kMaxPasswdBuffer)
        buf.resize(buf.size() * 2);
    // A missing entry, a lookup error, or a buffer still too small at the cap all give an empty
    // string.
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr)
        return "";
    return found->pw_dir;
}
