// gAppStatus: the last STATUS from the instrument, the state machine's
// counters and the application status flags. Memory only.
#pragma once

#include <cstdint>

#include "link/RxMessageHandler.h"

// AppStatusFlags (gAppStatus.flags), as masks.
enum : uint32_t {
    APPSTATUS_FLAG__CONNECTED = 1u << 0,            // the link works both ways
    APPSTATUS_FLAG__MEMBER_CONFIRMED = 1u << 2,     // member set up for the next test
    APPSTATUS_FLAG__VIEWING_LOGGED_TEST = 1u << 3,  // a logged survey test is on display
    APPSTATUS_FLAG__WARNING_24H_SHOWN = 1u << 4,    // the 24-hour system-test warning
    APPSTATUS_FLAG__TEST_FINISHED = 1u << 5,        // an FMD test finished or timed out
};

struct AppStatus {
    StatusRecord status;          // copy of the last STATUS received
    int32_t ppsCountdown;         // STATUS messages still to ignore while calibrating
    uint32_t fmdTestsSinceStart;  // FMD tests finished since the Start button
    int32_t statusMessageCount;   // STATUS messages since CONNECTING was entered
    uint32_t flags;               // APPSTATUS_FLAG__...
};

extern AppStatus gAppStatus;
