// Stand-in for the state machine so the link builds into the program on its
// own: the application state machine replaces it with its strong definition.
#include "core/AppLogic.h"

#include "platform/Timing.h"

__attribute__((weak)) void APPLOGIC_EventUpdate(int event, void *record)
{
    DebugPrintf("APPLOGIC_EventUpdate %d (no state machine)\r\n", event);
}
