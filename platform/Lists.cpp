// Growable lists of fixed-size items kept in one contiguous block.
#include "platform/Lists.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

struct ListStruct
{
    size_t itemSize = 0;
    size_t count = 0;
    std::vector<unsigned char> bytes;
};

namespace {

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
    return list->bytes.data() + static_cast<size_t>(index) * list->itemSize;
}

// Asks for huge pages under a large reservation. A survey open fills tens of
// megabytes of new memory, and on virtual machines touching it 4 kB at a
// time costs several times the reading of the file.
void AdviseHugePages(ListType list)
{
    constexpr size_t kWorthIt = size_t(4) << 20;
    const size_t reserved = list->bytes.capacity() - list->bytes.size();
    if (reserved < kWorthIt)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (uintptr_t(list->bytes.data() + list->bytes.size()) + page - 1) & ~(page - 1);
    const uintptr_t to = uintptr_t(list->bytes.data() + list->bytes.capacity()) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);  // a hint: failure costs nothing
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
    delete list;
}

int ListPreAllocate(ListType list, size_t numItems)
{
    if (!list || numItems > SIZE_MAX / list->itemSize)
        return 0;
    try {
        list->bytes.reserve(numItems * list->itemSize);
        AdviseHugePages(list);
    } catch (const std::bad_alloc &) {
        return 0;
    } catch (const std::length_error &) {
        return 0;
    }
    return 1;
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
    if (index < 0 || index > count)
        return 0;
    const unsigned char *bytes = static_cast<const unsigned char *>(item);
    try {
        if (index == count) {
            // Appending copies the item straight in: a survey open appends
            // tens of megabytes, and zero-filling them first costs a pass.
            list->bytes.insert(list->bytes.end(), bytes, bytes + list->itemSize);
            ++list->count;
            return 1;
        }
        list->bytes.resize((list->count + 1) * list->itemSize);
    } catch (const std::bad_alloc &) {
        return 0;
    } catch (const std::length_error &) {
        return 0;
    }
    unsigned char *at = ItemBytes(list, index);
    std::memmove(at + list->itemSize, at, static_cast<size_t>(count - index) * list->itemSize);
    std::memcpy(at, bytes, list->itemSize);
    ++list->count;
    return 1;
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
    list->bytes.resize(list->count * list->itemSize);
}

void *ListGetPtrToItem(ListType list, int position)
{
    long index = ItemIndex(list, position);
    return index >= 0 ? ItemBytes(list, index) : nullptr;
}
