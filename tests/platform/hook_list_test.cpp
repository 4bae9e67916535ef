/*
 * Drives the subscriber list with small lambdas that write to local variables, so the order of
 * calls and the set of remaining subscribers can be read off afterwards. Subscribers receive the
 * argument of Call and are known by the id that Add returned. Adding and removing from inside a
 * running call is covered as well.
 */
#include "platform/engine/hook_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::HookList;

TEST(HookList, EverySubscriberRunsInOrderAndASecondNeverReplacesTheFirst) {
    HookList<int> hooks;
    std::vector<std::string> calls;
    hooks.Add([&](int v) { calls.push_back("ads " + std::to_string(v)); });
    hooks.Add([&](int v) { calls.push_back("review " + std::to_string(v)); });
    hooks.Add([&](int v) { calls.push_back("points " + std::to_string(v)); });
    hooks.Call(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"ads 7", "review 7", "points 7"}));
    EXPECT_EQ(hooks.Size(), 3u);
}

TEST(HookList, RemovedSubscribersAreNotCalled) {
    HookList<> hooks;
    int a = 0;
    int b = 0;
    const auto idA = hooks.Add([&] { ++a; });
    hooks.Add([&] { ++b; });
    hooks.Remove(idA);
    hooks.Remove(12345);  // unknown: nothing happens
    hooks.Call();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    hooks.Clear();
    hooks.Call();
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(hooks.Empty());
}

// Subscribers that change the list while it is being called: one removes
// itself, one removes a later one, one adds a new one.
TEST(HookList, ChangesDuringACallTakeEffectSafely) {
    HookList<> hooks;
    std::vector<std::string> calls;
    HookList<>::Id self = 0;
    HookList<>::Id later = 0;
    // The lambda captures self by reference because its id exists only after Add has returned; the
    // body reads it later, during Call.
    self = hooks.Add([&] {
        calls.push_back("once");
        hooks.Remove(self);
    });
    hooks.Add([&] {
        calls.push_back("remover");
        hooks.Remove(later);
    });
    later = hooks.Add([&] { calls.push_back("removed"); });
    hooks.Add([&] {
        calls.push_back("adder");
        // A subscriber added during a call waits for the next one: the first pass has no "added",
        // and the second has one although the adder has added another by then.
        if (hooks.Size() < 10) {
            hooks.Add([&] { calls.push_back("added"); });
        }
    });
    hooks.Call();
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "remover", "adder"}));
    calls.clear();
    hooks.Call();
    EXPECT_EQ(calls, (std::vector<std::string>{"remover", "adder", "added"}));
}

}  // namespace
