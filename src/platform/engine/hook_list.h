// A hook that several subsystems subscribe to: the result's plugin calls, the
// run end's banner hiding, the layout pass's launcher and web-view steps, the
// scene switch. Each subscriber adds its own function and keeps the id to
// remove it again; a second subscriber never replaces the first.
//
//   engine::HookList<> resultPlugins;
//   auto id = resultPlugins.Add([] { ShowInterstitial(); });
//   resultPlugins.Call();            // every subscriber, in the order added
//   resultPlugins.Remove(id);
//
// Calling is safe while subscribers add or remove others (or themselves): a
// function added during a call runs from the next call on, one removed during
// a call is not called any more.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <typename... Args>
class HookList {
  public:
    using Function = std::function<void(Args...)>;
    using Id = std::uint64_t;

    Id Add(Function function) {
        const Id id = ++lastId_;
        entries_.push_back({id, std::move(function)});
        return id;
    }

    void Remove(Id id) {
        for (Entry& entry : entries_) {
            if (entry.id == id) {
                entry.id = 0;  // dropped below, or after the call that runs now
            }
        }
        Compact();
    }

    void Clear() {
        for (Entry& entry : entries_) {
            entry.id = 0;
        }
        Compact();
    }

    bool Empty() const {
        for (const Entry& entry : entries_) {
            if (entry.id != 0) {
                return false;
            }
        }
        return true;
    }

    std::size_t Size() const {
        std::size_t count = 0;
        for (const Entry& entry : entries_) {
            count += entry.id != 0 ? 1 : 0;
        }
        return count;
    }

    void Call(Args... args) {
        ++depth_;
        // Only the entries present when the call began; indices stay valid
        // because removal during a call only marks entries.
        const std::size_t count = entries_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (entries_[i].id == 0) {
                continue;
            }
            // A copy: the subscriber may remove itself while it runs.
            Function function = entries_[i].function;
            function(args...);
        }
        --depth_;
        Compact();
    }

  private:
    struct Entry {
        Id id = 0;
        Function function;
    };

    void Compact() {
        if (depth_ > 0) {
            return;
        }
        std::erase_if(entries_, [](const Entry& entry) { return entry.id == 0; });
    }

    std::vector<Entry> entries_;
    Id lastId_ = 0;
    int depth_ = 0;
};

}  // namespace engine
