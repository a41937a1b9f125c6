// Thread pool and thread-safe queues.
//
// Results: 0 or positive for success, negative error codes (text from
// CmtGetErrorMessage) otherwise.
#pragma once

#include <cstddef>

typedef int CmtThreadFunctionID;
typedef int CmtTSQHandle;
typedef int (*ThreadFunctionPtr)(void *functionData);
typedef void (*CmtTSQCallbackPtr)(CmtTSQHandle queueHandle, unsigned int event, int value, void *callbackData);

enum {
    DEFAULT_THREAD_POOL_HANDLE = 0,
};

// Error codes.
enum {
    CMT_ERR_NONE = 0,
    CMT_ERR_INVALID_ARGUMENT = -14001,
    CMT_ERR_INVALID_HANDLE = -14002,
    CMT_ERR_OUT_OF_MEMORY = -14003,
    CMT_ERR_TIMEOUT = -14004,
    CMT_ERR_THREAD_START = -14005,
    CMT_ERR_NO_SUCH_THREAD = -14006,
};

// Wait options.
enum {
    OPT_TP_PROCESS_EVENTS_WHILE_WAITING = 1,
};

// Thread priorities.
enum {
    THREAD_PRIORITY_NORMAL = 0,
    THREAD_PRIORITY_ABOVE_NORMAL = 1,
    THREAD_PRIORITY_HIGHEST = 2,
};

// Runs the function once on a pool thread; threads are added as needed, so
// functions never wait for each other to start. 0 when scheduled. Without a
// functionId the id is not kept and cannot be waited for.
int CmtScheduleThreadPoolFunction(int poolHandle, ThreadFunctionPtr function, void *data,
                                  CmtThreadFunctionID *functionId);
// Waits for the function to return. With OPT_TP_PROCESS_EVENTS_WHILE_WAITING
// the calling thread keeps processing its events. timeoutMs < 0 waits for
// ever. 0 when it returned, CMT_ERR_TIMEOUT when the time ran out.
int CmtWaitForThreadPoolFunctionCompletionEx(int poolHandle, CmtThreadFunctionID functionId, int options,
                                             int timeoutMs);
int CmtReleaseThreadPoolFunctionID(int poolHandle, CmtThreadFunctionID functionId);
// Waits until no pool function is running or waiting to run, with or
// without an id, while the calling thread keeps processing its events (a
// worker may be waiting for them). 0, or CMT_ERR_TIMEOUT when the time ran
// out first.
int PLATFORM_WaitForThreadPoolIdle(int timeoutMs);
// For tests: while refused, the pool starts nothing and scheduling fails
// with CMT_ERR_THREAD_START, as when the system refuses a new thread.
void PLATFORM_RefuseThreadStarts(bool refuse);
int CmtSetCurrentThreadPriority(int priority);
int CmtGetCurrentThreadID(void);
// Copies the text of an error code, at most 256 bytes with its terminator.
int CmtGetErrorMessage(int errorCode, char *message);

// Queue write options.
enum {
    OPT_TSQ_DYNAMIC_SIZE = 1,             // accepted, not used here
    OPT_TSQ_AUTO_FLUSH_ALL = 2,           // a write to a full queue first empties it
    OPT_TSQ_AUTO_FLUSH_EXACT = 4,         // a write to a full queue drops only the oldest items needed
};
// Read options.
enum {
    TSQ_READ_REMOVE = 0,
    OPT_TSQ_READ_PEEK = 1,
};
// Callback events.
enum {
    EVENT_TSQ_ITEMS_IN_QUEUE = 2,
    EVENT_TSQ_QUEUE_SIZE = 4,
};
enum {
    TSQ_INFINITE_TIMEOUT = -1,
    TSQ_FLUSH_ALL = -1,
};

int CmtNewTSQ(int numberOfItems, size_t itemSize, unsigned int options, CmtTSQHandle *queueHandle);
int CmtDiscardTSQ(CmtTSQHandle queueHandle);
// Writes up to count items. Returns the number written, 0 when the queue stayed
// full for the whole time-out (0 never waits, negative waits for ever),
// negative on error. A queue discarded meanwhile gives CMT_ERR_INVALID_HANDLE,
// also to a writer or reader blocked on it.
int CmtWriteTSQData(CmtTSQHandle queueHandle, const void *buffer, size_t count, int timeoutMs,
                    size_t *numberOfItemsFlushed);
// Reads up to count items. Returns the number read; with OPT_TSQ_READ_PEEK they
// stay queued.
int CmtReadTSQData(CmtTSQHandle queueHandle, void *buffer, size_t count, int timeoutMs, unsigned int options);
int CmtFlushTSQ(CmtTSQHandle queueHandle, int numberOfItemsToFlush, int *numberOfItemsFlushed);
// Every attribute is an int.
int CmtGetTSQAttribute(CmtTSQHandle queueHandle, int attribute, void *value);
enum {
    ATTR_TSQ_ITEMS_IN_QUEUE = 1,
    ATTR_TSQ_QUEUE_SIZE = 2,
    ATTR_TSQ_ITEM_SIZE = 3,
};
// Installs a callback that runs on the thread threadId, inside that thread's
// event processing, whenever at least `threshold` items are queued (items
// queued before the install count too). A write posts one notification
// unless one is still waiting; the callback gets the count at the time it
// runs and reads the items itself. Only EVENT_TSQ_ITEMS_IN_QUEUE is
// supported. CMT_ERR_NO_SUCH_THREAD when threadId names no running thread.
int CmtInstallTSQCallback(CmtTSQHandle queueHandle, unsigned int event, int threshold, CmtTSQCallbackPtr callback,
                          void *callbackData, int threadId, int *callbackId);
int CmtUninstallTSQCallback(CmtTSQHandle queueHandle, int callbackId);
