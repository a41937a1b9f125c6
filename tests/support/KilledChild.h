// A save killed part-way, as by a crash or the task manager: the work runs
// in a forked child, which tells the test through a pipe once it is where
// it should die, and is killed there with SIGKILL.
#pragma once

#include <gtest/gtest.h>

#include <functional>

// In the child: tells the test that it is there and waits for its SIGKILL.
[[noreturn]] void TEST_WaitToBeKilled(int tell);
// Forks a child that runs work(tell), work calling TEST_WaitToBeKilled(tell)
// where it should die, and kills it there. Fails when the child ended
// before it got there, or died another way.
::testing::AssertionResult TEST_RunChildKilledPartWay(const std::function<void(int tell)> &work);
