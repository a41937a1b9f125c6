// For state-machine tests whose link runs but whose port never opens: the
// test thread plays the serial thread and the instrument. Commands wait on
// the transmit queue until the test takes one, as the serial thread would
// after a good frame; records made by hand carry the stamp that a frame
// received at that moment would carry.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "link/Connection.h"
#include "link/RxMessageHandler.h"
#include "link/SerBufIF.h"

// A command taken from the transmit queue; code 0 when there was none.
struct StandInCommand {
    uint16_t code = 0;
    int start = -1;
    int mode = -1;
};

struct LinkStandIn {
    uint32_t statusInARow = 0;  // STATUS records stamped since the last monitor status

    // Takes the next command. Answered, the instrument's reply acknowledges
    // it (cycle results for SET_MODE_FMD, monitor status for the others);
    // else nothing answers it and it stays pending.
    static StandInCommand Take(bool answered = true)
    {
        uint8_t *frame = nullptr;
        uint16_t length = 0;
        int callerFrees = 0;
        if (CONNECTION_TXQueue_ReadMessage(&frame, &length, &callerFrees) != ERROR__SUCCESS)
            return {};
        const StandInCommand taken{SERBUFIF_FrameCode(frame), frame[7], frame[8]};
        if (callerFrees)
            free(frame);
        else if (answered)
            Received(taken.code == MSG_CODE__SET_MODE_FMD ? MSG_CODE__FMD_RESULTS : MSG_CODE__SYSTEMTEST_STATUS);
        return taken;
    }

    // A frame of this code from the instrument reaches the acknowledgement
    // check, as every good frame does.
    static void Received(uint16_t code)
    {
        uint8_t reply[FRAME_MIN_LENGTH] = {FRAME_START_BYTE, FRAME_SYNC_BYTE, FRAME_SYNC_BYTE};
        reply[FRAME_OFFSET_CODE] = code & 0xFF;
        reply[FRAME_OFFSET_CODE + 1] = code >> 8;
        reply[FRAME_OFFSET_LENGTH] = FRAME_MIN_LENGTH;
        LinkQueueEntry entry{};
        entry.frame = reply;
        entry.length = FRAME_MIN_LENGTH;
        CONNECTION_TXQueue_CheckRxMessageForAck(&entry);
    }

    // Stamps of a STATUS / a monitor status received now.
    LinkRxStamp StatusNow() { return {CONNECTION_TXQueue_GetSentTicket(), ++statusInARow}; }
    LinkRxStamp MonitorNow()
    {
        statusInARow = 0;
        return {CONNECTION_TXQueue_GetSentTicket(), 0};
    }
};
