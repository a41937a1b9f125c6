// Lists: 1-based positions, 0 for the end, -1 for the front, by-value items.
#include "platform/Lists.h"

#include <gtest/gtest.h>

#include "tests/support/ResidentSet.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

enum class Op { Insert, Get, Replace, Remove };

const char *OpName(Op op)
{
    switch (op) {
    case Op::Insert: return "insert";
    case Op::Get: return "get";
    case Op::Replace: return "replace";
    default: return "remove";
    }
}

std::vector<int> Items(ListType list)
{
    std::vector<int> items;
    for (size_t i = 1; i <= ListNumItems(list); ++i) {
        int value = -1;
        ListGetItem(list, &value, static_cast<int>(i));
        items.push_back(value);
    }
    return items;
}

struct PositionCase
{
    Op op;
    int position;
    std::vector<int> expectItems; // list afterwards, starting from {10, 20, 30}
    int expectOut;                // the item copied out (get, remove), -1 when none
    int expectInserted = 1;       // result of an insert
};

void PrintTo(const PositionCase &c, std::ostream *os)
{
    *os << OpName(c.op) << " at " << c.position;
}

class ListPositions : public ::testing::TestWithParam<PositionCase>
{
};

TEST_P(ListPositions, OnAListOfThree)
{
    const PositionCase &c = GetParam();
    SCOPED_TRACE(testing::Message() << OpName(c.op) << " at " << c.position);
    ListType list = ListCreate(sizeof(int));
    ASSERT_NE(list, nullptr);
    for (int v : {10, 20, 30})
        ASSERT_EQ(ListInsertItem(list, &v, END_OF_LIST), 1);

    int item = 99;
    int out = -1; // stays -1 when nothing is copied
    switch (c.op) {
    case Op::Insert: EXPECT_EQ(ListInsertItem(list, &item, c.position), c.expectInserted); break;
    case Op::Get: ListGetItem(list, &out, c.position); break;
    case Op::Replace: ListReplaceItem(list, &item, c.position); break;
    case Op::Remove: ListRemoveItem(list, &out, c.position); break;
    }
    EXPECT_EQ(Items(list), c.expectItems);
    EXPECT_EQ(out, c.expectOut);
    ListDispose(list);
}

const std::vector<int> kUnchanged{10, 20, 30};

INSTANTIATE_TEST_SUITE_P(
    Lists, ListPositions,
    ::testing::Values(
        PositionCase{Op::Insert, 1, {99, 10, 20, 30}, -1}, PositionCase{Op::Insert, 2, {10, 99, 20, 30}, -1},
        PositionCase{Op::Insert, 4, {10, 20, 30, 99}, -1}, PositionCase{Op::Insert, 0, {10, 20, 30, 99}, -1},
        PositionCase{Op::Insert, -1, {99, 10, 20, 30}, -1}, PositionCase{Op::Insert, 5, kUnchanged, -1, 0},
        PositionCase{Op::Insert, -2, kUnchanged, -1, 0},

        PositionCase{Op::Get, 1, kUnchanged, 10}, PositionCase{Op::Get, 2, kUnchanged, 20},
        PositionCase{Op::Get, 0, kUnchanged, 30}, PositionCase{Op::Get, -1, kUnchanged, 10},
        PositionCase{Op::Get, 4, kUnchanged, -1}, PositionCase{Op::Get, -2, kUnchanged, -1},

        PositionCase{Op::Replace, 2, {10, 99, 30}, -1}, PositionCase{Op::Replace, 0, {10, 20, 99}, -1},
        PositionCase{Op::Replace, -1, {99, 20, 30}, -1}, PositionCase{Op::Replace, 4, kUnchanged, -1},

        PositionCase{Op::Remove, 1, {20, 30}, 10}, PositionCase{Op::Remove, 2, {10, 30}, 20},
        PositionCase{Op::Remove, 0, {10, 20}, 30}, PositionCase{Op::Remove, -1, {20, 30}, 10},
        PositionCase{Op::Remove, 4, kUnchanged, -1}, PositionCase{Op::Remove, -3, kUnchanged, -1}));

TEST(Lists, EmptyListCopiesNothingOut)
{
    ListType list = ListCreate(sizeof(int));
    ASSERT_NE(list, nullptr);
    for (int position : {0, -1, 1}) {
        int out = 7;
        ListGetItem(list, &out, position);
        ListRemoveItem(list, &out, position);
        EXPECT_EQ(out, 7) << position;
        EXPECT_EQ(ListGetPtrToItem(list, position), nullptr) << position;
    }
    EXPECT_EQ(ListNumItems(list), 0u);
    ListDispose(list);
    EXPECT_EQ(ListCreate(0), nullptr);
}

TEST(Lists, OddSizedItemsKeepTheirBytesThroughGrowthAndShifts)
{
    struct Item
    {
        char bytes[7];
    };
    auto make = [](int n) {
        Item item;
        for (int i = 0; i < 7; ++i)
            item.bytes[i] = static_cast<char>(n * 7 + i);
        return item;
    };
    ListType list = ListCreate(sizeof(Item));
    ASSERT_NE(list, nullptr);
    for (int n = 0; n < 300; ++n) {
        Item item = make(n);
        ASSERT_EQ(ListInsertItem(list, &item, FRONT_OF_LIST), 1);
    }
    // Take a block of 100 out of the middle; the later items move up.
    for (int k = 0; k < 100; ++k)
        ListRemoveItem(list, nullptr, 100);
    ASSERT_EQ(ListNumItems(list), 200u);
    for (int position = 1; position <= 200; ++position) {
        int n = position <= 99 ? 300 - position : 200 - position;
        Item expected = make(n), got{};
        ListGetItem(list, &got, position);
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof(Item)), 0) << "position " << position;
        ASSERT_EQ(std::memcmp(ListGetPtrToItem(list, position), &expected, sizeof(Item)), 0);
    }
    ListDispose(list);
}

// Items filled in place, and the room beyond them that a reader borrows
// (a survey's records are read there ahead of their decoding): on the heap,
// in a mapped block, and in the block of a large list disposed before and
// kept for the next one, which is given it with its old bytes.
TEST(Lists, ItemsAddedInPlaceStartZeroedAndTheRoomBeyondKeepsTheCallersBytes)
{
    constexpr size_t kItem = 2856;
    const struct {
        const char *name;
        size_t items;
    } cases[] = {{"on the heap", 100}, {"mapped", 3000}, {"mapped again", 3000}, {"mapped, smaller", 1000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ListType list = ListCreate(kItem);
        ASSERT_EQ(ListPreAllocate(list, c.items), 1);
        size_t room = 0;
        auto *start = static_cast<unsigned char *>(ListRoom(list, &room));
        ASSERT_NE(start, nullptr);
        ASSERT_GE(room, c.items * kItem);
        std::memset(start, 0xA5, room);  // all of it is the list's to lend

        // Items in place: zeroed whatever the room held, each right after
        // the last, the room beyond shrinking by an item each time.
        const size_t half = c.items / 2;
        for (size_t i = 0; i < half; ++i) {
            auto *item = static_cast<unsigned char *>(ListAppendZeroedItem(list));
            ASSERT_EQ(item, start + i * kItem);
            ASSERT_EQ(std::count(item, item + kItem, 0), long(kItem)) << i;
            std::memset(item, int(i % 200) + 1, kItem);
        }
        size_t left = 0;
        auto *beyond = static_cast<unsigned char *>(ListRoom(list, &left));
        EXPECT_EQ(beyond, start + half * kItem);
        EXPECT_EQ(left, room - half * kItem);
        EXPECT_EQ(std::count(beyond, beyond + left, 0xA5), long(left)) << "the caller's bytes stay";

        // An item taken out leaves its bytes beyond the items: the next one
        // added in its place starts zeroed all the same.
        ListRemoveItem(list, nullptr, END_OF_LIST);
        auto *again = static_cast<unsigned char *>(ListAppendZeroedItem(list));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(std::count(again, again + kItem, 0), long(kItem));
        std::memset(again, int((half - 1) % 200) + 1, kItem);

        // Past the room made: the list grows and keeps its items.
        for (size_t i = half; i < c.items + 10; ++i)
            std::memset(ListAppendZeroedItem(list), int(i % 200) + 1, kItem);
        ASSERT_EQ(ListNumItems(list), c.items + 10);
        for (size_t i = 0; i < c.items + 10; ++i) {
            auto *item = static_cast<unsigned char *>(ListGetPtrToItem(list, int(i) + 1));
            ASSERT_EQ(std::count(item, item + kItem, int(i % 200) + 1), long(kItem)) << i;
        }
        ListDisposeKeepingBlock(list);
    }
    ListReleaseSpareBlock();
}

// A large list's memory goes back to the system when the list is disposed.
// A block kept for the next large list is taken by it in place, and goes
// back when released if no list took it. Resident set before and after, by
// tens of megabytes: a list whose whole room was written holds 68 MB.
TEST(Lists, ALargeListGivesItsMemoryBackToTheSystem)
{
    constexpr size_t kItem = 2848, kItems = 24000;
    constexpr long kHeldKb = 50 * 1024;
    auto written = [] {
        ListType list = ListCreate(kItem);
        EXPECT_EQ(1, ListPreAllocate(list, kItems));
        size_t room = 0;
        void *at = ListRoom(list, &room);
        std::memset(at, 0x5A, room);
        return list;
    };
    const long start = TEST_ResidentKb();
    auto held = [start] { return TEST_ResidentKb() - start; };

    ListType list = written();
    ASSERT_GT(held(), kHeldKb);
    ListDispose(list);
    EXPECT_LT(held(), kTestResidentSlackKb) << "disposed";

    list = written();
    void *block = ListRoom(list, nullptr);
    ListDisposeKeepingBlock(list);
    EXPECT_GT(held(), kHeldKb) << "kept";
    list = ListCreate(kItem);
    ASSERT_EQ(1, ListPreAllocate(list, kItems));
    EXPECT_EQ(block, ListRoom(list, nullptr)) << "taken by the next large list";
    ListReleaseSpareBlock();
    EXPECT_GT(held(), kHeldKb) << "a block taken is the list's";
    ListDispose(list);
    EXPECT_LT(held(), kTestResidentSlackKb) << "disposed after it was taken";

    list = written();
    ListDisposeKeepingBlock(list);
    ListType small = ListCreate(kItem);
    ASSERT_EQ(1, ListPreAllocate(small, 10));
    ListReleaseSpareBlock();
    EXPECT_LT(held(), kTestResidentSlackKb) << "released, as the next list was a small one";
    ListDispose(small);
}

// A list whose reader stopped early is compacted: it keeps its items, the
// room beyond them goes back to the system, and it grows again.
TEST(Lists, ACompactedListKeepsItsItemsAndGivesBackItsRoom)
{
    constexpr size_t kItem = 2848;
    const struct {
        const char *name;
        size_t reserved;
        size_t kept;
    } cases[] = {{"on the heap", 200, 50}, {"mapped", 24000, 1000}, {"mapped, none kept", 24000, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const long start = TEST_ResidentKb();
        ListType list = ListCreate(kItem);
        ASSERT_EQ(1, ListPreAllocate(list, c.reserved));
        size_t room = 0;
        void *at = ListRoom(list, &room);
        std::memset(at, 0x5A, room);
        for (size_t i = 0; i < c.kept; ++i)
            std::memset(ListAppendZeroedItem(list), int(i % 200) + 1, kItem);

        ListCompact(list);
        ListRoom(list, &room);
        EXPECT_LT(room, size_t(2) << 20) << "at most the rest of a huge page";
        EXPECT_LT(TEST_ResidentKb() - start, kTestResidentSlackKb + long(c.kept * kItem / 1024));
        for (size_t i = c.kept; i < c.kept + 1000; ++i)
            std::memset(ListAppendZeroedItem(list), int(i % 200) + 1, kItem);
        ASSERT_EQ(c.kept + 1000, ListNumItems(list));
        for (size_t i = 0; i < c.kept + 1000; ++i) {
            auto *item = static_cast<unsigned char *>(ListGetPtrToItem(list, int(i) + 1));
            ASSERT_EQ(std::count(item, item + kItem, int(i % 200) + 1), long(kItem)) << i;
        }
        ListDispose(list);
    }
}

TEST(Lists, LargeListsKeepTheirItemsThroughGrowthInsertsAndRemovals)
{
    // Megabytes of items, as a survey of thousands of tests: the list's
    // block grows past the size kept on the heap while items go in at the
    // end, the front and the middle, and come out again.
    struct Item
    {
        int32_t n;
        unsigned char body[2836];  // no padding: items compare whole
    };
    auto make = [](int n) {
        Item item;
        item.n = n;
        std::memset(item.body, n & 0xFF, sizeof item.body);
        return item;
    };
    ListType list = ListCreate(sizeof(Item));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ListPreAllocate(list, 100), 1);
    std::vector<int> mirror;
    for (int n = 0; n < 3000; ++n) {
        const Item item = make(n);
        const int position = n % 3 == 0 ? END_OF_LIST : n % 3 == 1 ? FRONT_OF_LIST : int(mirror.size() / 2) + 1;
        ASSERT_EQ(ListInsertItem(list, &item, position), 1) << n;
        const size_t at = position == END_OF_LIST ? mirror.size() : size_t(position == FRONT_OF_LIST ? 0 : position - 1);
        mirror.insert(mirror.begin() + long(at), n);
    }
    for (int k = 0; k < 1000; ++k) {
        const int position = 1 + (k * 7) % int(mirror.size());
        ListRemoveItem(list, nullptr, position);
        mirror.erase(mirror.begin() + position - 1);
    }
    ASSERT_EQ(ListPreAllocate(list, 10000), 1);  // room made after the fact keeps the items
    ASSERT_EQ(ListNumItems(list), mirror.size());
    for (size_t i = 0; i < mirror.size(); ++i) {
        const Item expected = make(mirror[i]);
        const Item *got = static_cast<const Item *>(ListGetPtrToItem(list, int(i) + 1));
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(std::memcmp(got, &expected, sizeof(Item)), 0) << "position " << i + 1;
    }
    ListDispose(list);
}

} // namespace
