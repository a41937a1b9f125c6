// Growable lists of fixed-size items kept in one contiguous block. A small
// block comes from the heap; a large one is mapped from the system and grows
// in place or by moving its pages, never by copying, so a list that grows
// item by item (a survey logging tests all day) costs the process its items
// and nothing more: no copies left behind in the heap, and room reserved but
// not yet used is not memory the process holds. A disposed list's block goes
// back to the system, unless its owner asks to keep it for the large list it
// makes next (a survey opened in place of another).
#include "platform/Lists.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

struct ListStruct
{
    size_t itemSize = 0;
    size_t count = 0;
    unsigned char *bytes = nullptr;
    size_t capacity = 0;  // bytes
    bool mapped = false;
    bool hugePages = false;  // asked for
};

namespace {

// Blocks from this size on are mapped.
constexpr size_t kMappedFrom = size_t(1) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

// Index (0-based) of an existing item, or -1 when the position is outside.
long ItemIndex(ListType list, int position)
{
    if (!list)
        return -1;
    long count = static_cast<long>(list->count);
    long index;
    if (position == END_OF_LIST)
        index = count - 1;
    else if (position == FRONT_OF_LIST)
        index = 0;
    else
        index = static_cast<long>(position) - 1;
    return (index >= 0 && index < count) ? index : -1;
}

unsigned char *ItemBytes(ListType list, long index)
{
    return list->bytes + static_cast<size_t>(index) * list->itemSize;
}

// Asks for huge pages under a large reservation. A survey open fills tens of
// megabytes of new memory, and on virtual machines touching it 4 kB at a
// time costs several times the reading of the file.
void AdviseHugePages(ListType list)
{
    constexpr size_t kWorthIt = size_t(4) << 20;
    const size_t used = list->count * list->itemSize;
    if (!list->mapped || list->capacity - used < kWorthIt)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (uintptr_t(list->bytes + used) + page - 1) & ~(page - 1);
    const uintptr_t to = uintptr_t(list->bytes + list->capacity) & ~(page - 1);
    if (to > from && madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE) == 0)
        list->hugePages = true;  // a hint: failure costs nothing
}

// A new mapping of size bytes that starts on a huge-page boundary: only the
// huge pages wholly inside a mapping can be used, and the part before the
// first boundary would be filled 4 kB at a time.
void *MapAligned(size_t size)
{
    const size_t slack = size + kHugePage;
    if (slack < size)
        return MAP_FAILED;
    void *mapped = mmap(nullptr, slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return MAP_FAILED;
    const uintptr_t start = uintptr_t(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    const uintptr_t end = start + slack;
    if (end > aligned + size)
        munmap(reinterpret_cast<void *>(aligned + size), end - (aligned + size));
    return reinterpret_cast<void *>(aligned);
}

// The block of the last large list disposed with ListDisposeKeepingBlock,
// kept for the next large list: a survey opened in place of another then
// fills memory the process holds already, instead of memory the system must
// find and clear first. One block at most, cut to the size taken; the owner
// gives back a block no list took (ListReleaseSpareBlock).
struct SpareBlock
{
    std::mutex lock;
    unsigned char *bytes = nullptr;
    size_t size = 0;
};

SpareBlock &Spare()
{
    static SpareBlock *spare = new SpareBlock;  // never destroyed: lists may outlive static objects
    return *spare;
}

// The spare block, when it holds at least size bytes (a multiple of the huge
// page), cut to size; MAP_FAILED otherwise. A spare block too small goes
// back: the process never holds a spare block beside a new large list.
void *TakeSpare(size_t size)
{
    SpareBlock &spare = Spare();
    std::lock_guard<std::mutex> guard(spare.lock);
    unsigned char *bytes = spare.bytes;
    const size_t held = spare.size;
    spare.bytes = nullptr;
    spare.size = 0;
    if (!bytes)
        return MAP_FAILED;
    if (held < size) {
        munmap(bytes, held);
        return MAP_FAILED;
    }
    if (held > size)
        munmap(bytes + size, held - size);
    return bytes;
}

// Keeps the larger of the spare block and this one; the other goes back.
void KeepSpare(unsigned char *bytes, size_t size)
{
    SpareBlock &spare = Spare();
    {
        std::lock_guard<std::mutex> guard(spare.lock);
        if (size > spare.size) {
            std::swap(bytes, spare.bytes);
            std::swap(size, spare.size);
        }
    }
    if (bytes)
        munmap(bytes, size);
}

// Makes the block hold at least wanted bytes; false when there is no memory.
bool Reserve(ListType list, size_t wanted)
{
    if (wanted <= list->capacity)
        return true;
    if (wanted < kMappedFrom) {
        void *grown = std::realloc(list->bytes, wanted);
        if (!grown)
            return false;
        list->bytes = static_cast<unsigned char *>(grown);
        list->capacity = wanted;
        return true;
    }
    // Whole huge pages: the last one, part used, would otherwise be filled
    // 4 kB at a time too.
    if (wanted > SIZE_MAX - kHugePage)
        return false;
    wanted = (wanted + kHugePage - 1) / kHugePage * kHugePage;
    void *grown;
    if (list->mapped) {
        grown = mremap(list->bytes, list->capacity, wanted, MREMAP_MAYMOVE);
    } else {
        grown = TakeSpare(wanted);
        if (grown == MAP_FAILED)
            grown = MapAligned(wanted);
        if (grown != MAP_FAILED && list->bytes) {
            std::memcpy(grown, list->bytes, list->count * list->itemSize);
            std::free(list->bytes);
        }
    }
    if (grown == MAP_FAILED)
        return false;
    list->bytes = static_cast<unsigned char *>(grown);
    list->capacity = wanted;
    list->mapped = true;
    return true;
}

// Room for one more item: the block doubles when full.
bool ReserveOneMore(ListType list)
{
    const size_t needed = (list->count + 1) * list->itemSize;
    if (needed <= list->capacity)
        return true;
    const size_t doubled = list->capacity > SIZE_MAX / 2 ? SIZE_MAX : list->capacity * 2;
    return Reserve(list, doubled > needed ? doubled : needed) || Reserve(list, needed);
}

} // namespace

ListType ListCreate(size_t itemSize)
{
    if (itemSize == 0)
        return nullptr;
    ListStruct *list = new (std::nothrow) ListStruct;
    if (list)
        list->itemSize = itemSize;
    return list;
}

void ListDispose(ListType list)
{
    if (!list)
        return;
    if (list->mapped)
        munmap(list->bytes, list->capacity);
    else
        std::free(list->bytes);
    delete list;
}

void ListDisposeKeepingBlock(ListType list)
{
    if (!list || !list->mapped || !list->hugePages) {
        ListDispose(list);
        return;
    }
    KeepSpare(list->bytes, list->capacity);
    delete list;
}

void ListReleaseSpareBlock(void)
{
    SpareBlock &spare = Spare();
    unsigned char *bytes;
    size_t size;
    {
        std::lock_guard<std::mutex> guard(spare.lock);
        bytes = spare.bytes;
        size = spare.size;
        spare.bytes = nullptr;
        spare.size = 0;
    }
    if (bytes)
        munmap(bytes, size);
}

int ListPreAllocate(ListType list, size_t numItems)
{
    if (!list || numItems > SIZE_MAX / list->itemSize || !Reserve(list, numItems * list->itemSize))
        return 0;
    AdviseHugePages(list);
    return 1;
}

void ListCompact(ListType list)
{
    if (!list || !list->bytes)
        return;
    const size_t used = list->count * list->itemSize;
    if (!list->mapped) {
        if (used == 0) {
            std::free(list->bytes);
            list->bytes = nullptr;
            list->capacity = 0;
        } else if (used < list->capacity) {
            if (void *shrunk = std::realloc(list->bytes, used)) {
                list->bytes = static_cast<unsigned char *>(shrunk);
                list->capacity = used;
            }
        }
        return;
    }
    // Whole huge pages, as Reserve makes them: a block that grows again
    // stays mapped, however few items are left.
    const size_t kept = (used + kHugePage - 1) / kHugePage * kHugePage;
    if (kept >= list->capacity || munmap(list->bytes + kept, list->capacity - kept) != 0)
        return;
    list->capacity = kept;
    if (kept == 0) {
        list->bytes = nullptr;
        list->mapped = false;
        list->hugePages = false;
    }
}

void *ListRoom(ListType list, size_t *bytes)
{
    const size_t used = list ? list->count * list->itemSize : 0;
    if (bytes)
        *bytes = list ? list->capacity - used : 0;
    return list && list->bytes ? list->bytes + used : nullptr;
}

size_t ListNumItems(ListType list)
{
    return list ? list->count : 0;
}

int ListInsertItem(ListType list, const void *item, int position)
{
    if (!list || !item)
        return 0;
    long count = static_cast<long>(list->count);
    long index;
    if (position == END_OF_LIST)
        index = count;
    else if (position == FRONT_OF_LIST)
        index = 0;
    else
        index = static_cast<long>(position) - 1;
    if (index < 0 || index > count || list->count == SIZE_MAX / list->itemSize || !ReserveOneMore(list))
        return 0;
    unsigned char *at = ItemBytes(list, index);
    std::memmove(at + list->itemSize, at, static_cast<size_t>(count - index) * list->itemSize);
    std::memcpy(at, item, list->itemSize);
    ++list->count;
    return 1;
}

void *ListAppendZeroedItem(ListType list)
{
    if (!list || list->count == SIZE_MAX / list->itemSize || !ReserveOneMore(list))
        return nullptr;
    unsigned char *at = ItemBytes(list, static_cast<long>(list->count));
    std::memset(at, 0, list->itemSize);
    ++list->count;
    return at;
}

void ListGetItem(ListType list, void *item, int position)
{
    long index = ItemIndex(list, position);
    if (index >= 0 && item)
        std::memcpy(item, ItemBytes(list, index), list->itemSize);
}

void ListReplaceItem(ListType list, const void *item, int position)
{
    long index = ItemIndex(list, position);
    if (index >= 0 && item)
        std::memcpy(ItemBytes(list, index), item, list->itemSize);
}

void ListRemoveItem(ListType list, void *item, int position)
{
    long index = ItemIndex(list, position);
    if (index < 0)
        return;
    unsigned char *at = ItemBytes(list, index);
    if (item)
        std::memcpy(item, at, list->itemSize);
    size_t later = list->count - static_cast<size_t>(index) - 1;
    std::memmove(at, at + list->itemSize, later * list->itemSize);
    --list->count;
}

void *ListGetPtrToItem(ListType list, int position)
{
    long index = ItemIndex(list, position);
    return index >= 0 ? ItemBytes(list, index) : nullptr;
}
