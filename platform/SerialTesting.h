// Test equipment for serial ports: what a pseudo-terminal cannot do.
#pragma once

// While stalled, GetOutQLen on the port reports unsent bytes for ever, as a
// port whose CTS line the other end never asserts would. 0, or
// kRS_InvalidPortNum.
int PLATFORM_StallOutQueue(int portNumber, int stalled);
