// Growable lists of fixed-size items, addressed by 1-based position.
// Position 0 (END_OF_LIST) is the end: insertion after the last item, reading
// the last item. Position -1 (FRONT_OF_LIST) is the front. Items are copied in
// and out by value. A position outside the list copies nothing.
#pragma once

#include <cstddef>

typedef struct ListStruct *ListType;

enum {
    END_OF_LIST = 0,
    FRONT_OF_LIST = -1,
};

// New empty list, or nullptr when out of memory or itemSize is 0.
ListType ListCreate(size_t itemSize);
// Disposes of the list; its memory goes back to the system.
void ListDispose(ListType list);
// Disposes of the list but keeps its block, when it is a large one made for
// huge pages, for the next large list made, which then fills memory the
// process holds already instead of memory the system must find and clear.
// Only for a caller that makes such a list at once (a survey opened in place
// of another), and that then calls ListReleaseSpareBlock. One block at most.
void ListDisposeKeepingBlock(ListType list);
// Gives back the block ListDisposeKeepingBlock kept, when no list took it.
void ListReleaseSpareBlock(void);
// Makes room for numItems items in all, so inserting up to that many never
// moves the list: 1, or 0 when there is not that much memory.
int ListPreAllocate(ListType list, size_t numItems);
// Gives back the room reserved beyond the items (a large list keeps the rest
// of its last huge page). Like an insertion, it may move the items.
void ListCompact(ListType list);
// The room reserved beyond the items: its start, and its size in bytes in
// *bytes. A caller may keep bytes of its own there until items are added
// over them; valid while the list's block does not move (an insertion beyond
// the room reserved may move it, ListCompact and ListDispose take it). The
// survey reader lends it to a thread: its rules are written above
// SURVEYS_ReadFromOpenFile (survey/SurveysFile.cpp).
void *ListRoom(ListType list, size_t *bytes);
size_t ListNumItems(ListType list);
// 1 on success, 0 on failure (position outside 1..count+1, or no memory).
int ListInsertItem(ListType list, const void *item, int position);
// Adds an item of zero bytes at the end, to be filled in place: a pointer to
// it, valid until the next insertion or removal, or nullptr without memory.
void *ListAppendZeroedItem(ListType list);
void ListGetItem(ListType list, void *item, int position);
void ListReplaceItem(ListType list, const void *item, int position);
// Removes the item, copying it out first when item is not null.
void ListRemoveItem(ListType list, void *item, int position);
// Pointer to the item inside the list, or nullptr; valid until the next
// insertion or removal.
void *ListGetPtrToItem(ListType list, int position);
