// Fixed-size records of an open file, read ahead of the thread that decodes
// them. The first records go into memory the caller lends (the room), one
// after the other, copied from the disk by a thread of its own from the
// moment the reader is made (when the room holds more than a block); the
// records beyond are read when they are asked for, a block at a time, into a
// buffer of the reader's. Only the reader touches the file until it is gone.
// The survey open lends it a list's own room: the rules that make that safe
// are written above SURVEYS_ReadFromOpenFile (survey/SurveysFile.cpp).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

struct RecordBlock {
    const uint8_t *records = nullptr;
    size_t count = 0;        // whole records in the block
    bool shortRead = false;  // the file ended, or failed, before the records asked for
    int error = 0;           // errno of that read
};

class RecordReadAhead
{
public:
    // Reads up to total records of recordSize bytes from the file's position;
    // the first roomRecords of them into room, one after the other. ok() is
    // false without memory for a block.
    RecordReadAhead(FILE *file, size_t recordSize, size_t total, size_t perBlock, uint8_t *room,
                    size_t roomRecords);
    // Stops the reading and waits for the thread: the file and the room are
    // the caller's again.
    ~RecordReadAhead();
    RecordReadAhead(const RecordReadAhead &) = delete;
    RecordReadAhead &operator=(const RecordReadAhead &) = delete;

    bool ok() const { return good; }
    // The next records, at most perBlock of them, valid until the next call.
    // A short block ends the file; after it, or after total records, an
    // empty block.
    RecordBlock Next();

private:
    void ReadRoom();
    RecordBlock FromRoom();
    RecordBlock FromFile();

    FILE *file;
    size_t recordSize;
    size_t total;
    size_t perBlock;
    uint8_t *room;
    size_t roomRecords;
    std::vector<uint8_t> block;  // records beyond the room, or all without a thread
    bool good = true;
    size_t given = 0;  // records given so far
    bool ended = false;

    std::mutex lock;  // guards the four below
    std::condition_variable readMore;
    size_t available = 0;  // records of the room read
    bool finished = false;
    bool roomShort = false;
    int roomError = 0;
    std::atomic<bool> stop{false};
    std::thread reader;
};
