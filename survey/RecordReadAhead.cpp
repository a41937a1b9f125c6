/*
 * Serves fixed-size records from a file in blocks of at most perBlock, first from the lent room
 * and then straight from the file. The constructor starts a thread that fills the room block by
 * block and publishes its progress under the lock; Next() hands out room records as soon as they
 * are published and, once the room is used up, reads the rest itself. Both parts read the file in
 * order, so the file reads resume where the room left off.
 */
#include "survey/RecordReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

// perBlock is raised to 1 when it is 0. roomRecords is capped at total, and it is 0 when there is
// no room.
RecordReadAhead::RecordReadAhead(FILE *file, size_t recordSize, size_t total, size_t perBlock, uint8_t *room,
                                 size_t roomRecords)
    : file(file), recordSize(recordSize), total(total), perBlock(std::max<size_t>(perBlock, 1)), room(room),
      roomRecords(room ? std::min(roomRecords, total) : 0)
{
    // A thread is worth it for more than a block.
    if (this->roomRecords > this->perBlock) {
        // Example: total 1000, perBlock 100, room for 600: the thread reads 600 records and the
        // buffer holds 100. With room for only 50, no thread starts and all 1000 are read from the
        // file.
        try {
            reader = std::thread([this] { ReadRoom(); });
        } catch (const std::system_error &) {
        }
    }
    // Without a thread, the room is never used.
    if (!reader.joinable())
        this->roomRecords = 0;
    if (total > this->roomRecords) {
        try {
            // The buffer never holds more than one block, or less when fewer records remain past
            // the room.
            block.resize(std::min(total - this->roomRecords, this->perBlock) * recordSize);
        } catch (const std::bad_alloc &) {
            good = false;
        } catch (const std::length_error &) {
            good = false;
        }
    }
}

RecordReadAhead::~RecordReadAhead()
{
    // The thread looks at stop only between blocks, so the join waits for at most one more read.
    stop = true;
    if (reader.joinable())
        reader.join();
}

void RecordReadAhead::ReadRoom()
{
    size_t done = 0;
    while (done < roomRecords && !stop) {
        const size_t wanted = std::min(roomRecords - done, perBlock);
        const size_t got = fread(room + done * recordSize, recordSize, wanted, file);
        // errno is taken at once, before the lock or the notify can change it.
        const int error = errno;
        done += got;
        {
            std::lock_guard<std::mutex> guard(lock);
            available = done;
            if (got < wanted) {
                roomShort = true;
                roomError = error;
            }
        }
        readMore.notify_one();
        // A short read ends the room, and the file with it.
        if (got < wanted)
            break;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
    }
    readMore.notify_one();
}

RecordBlock RecordReadAhead::Next()
{
    if (!good || ended || given >= total)
        return {};
    // The room is used up only when the thread has read all of it, so the file position then
    // follows on from there.
    const RecordBlock next = given < roomRecords ? FromRoom() : FromFile();
    given += next.count;
    ended = next.shortRead;
    return next;
}

RecordBlock RecordReadAhead::FromRoom()
{
    std::unique_lock<std::mutex> guard(lock);
    // Returns as soon as any unread record is published, so a block from the room can be smaller
    // than perBlock.
    readMore.wait(guard, [&] { return available > given || finished; });
    RecordBlock next;
    next.records = room + given * recordSize;
    next.count = std::min(available - given, perBlock);
    // The thread stopped short of the room: that ends the file here.
    if (roomShort && given + next.count == available) {
        next.shortRead = true;
        next.error = roomError;
    }
    return next;
}

RecordBlock RecordReadAhead::FromFile()
{
    const size_t wanted = std::min(total - given, perBlock);
    RecordBlock next;
    next.records = block.data();
    next.count = fread(block.data(), recordSize, wanted, file);
    next.shortRead = next.count < wanted;
    // errno is reported only for a short read, because a full read may leave an old value in it.
    next.error = next.shortRead ? errno : 0;
    return next;
}
