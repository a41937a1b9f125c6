// Status value returned by the operations of every subsystem; 0 is success.
// The value indexes apcTEXT_ErrorMessages (TextStrings).
#pragma once

typedef int ResultCode;

enum {
    ERROR__SUCCESS = 0,
    ERROR__CANCELLED = 1,
    ERROR__DMA = 2,
    ERROR__NULL_POINTER = 3,
    ERROR__DATA = 4,
    ERROR__RX_QUEUE = 5,
    ERROR__COM_PORT = 6,
    ERROR__SERIAL_THREAD = 7,
    ERROR__GAUGE_TYPE = 8,
    ERROR__QUEUE_FULL = 9,
    ERROR__QUEUE_EMPTY = 10,
    ERROR__QUEUE = 11,
    ERROR__NO_RX_COMMAND = 12,
    ERROR__COMMAND = 13,
    ERROR__COMMS_MODE = 14,
    ERROR__LIST_EMPTY = 15,
    ERROR__LIST = 16,
    ERROR__SURVEY_VERSION = 17,
    ERROR__SURVEY_SIZE = 18,
    ERROR__SURVEY_EMPTY = 19,
    ERROR__SURVEY_FILE = 20,
    ERROR__FILE_READ = 21,
    ERROR__FILE_WRITE = 22,
    ERROR__FILE_OPEN = 23,
    ERROR__FILE_SEEK = 24,
    ERROR__ACTIVEX = 25,
    ERROR__FILE_CHANGED = 26,  // another program saved the file meanwhile: nothing written
};
