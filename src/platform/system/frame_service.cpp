#include "platform/system/frame_service.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// Removal during a pass only nulls the entry; the list is compacted when no
// pass is running, so an index loop never skips or repeats a service.
struct Services {
    std::vector<FrameService*> list;
    int passDepth = 0;
    bool hasHoles = false;
};

Services& All() {
    static Services services;
    return services;
}

void Compact(Services& s) {
    if (s.passDepth == 0 && s.hasHoles) {
        s.list.erase(std::remove(s.list.begin(), s.list.end(), nullptr), s.list.end());
        s.hasHoles = false;
    }
}

template <class Fn>
void ForEach(Fn&& fn) {
    Services& s = All();
    ++s.passDepth;
    const std::size_t count = s.list.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (FrameService* service = s.list[i]) {
            fn(*service);
        }
    }
    --s.passDepth;
    Compact(s);
}

}  // namespace

void RegisterFrameService(FrameService* service) {
    Services& s = All();
    if (service == nullptr || std::find(s.list.begin(), s.list.end(), service) != s.list.end()) {
        return;
    }
    s.list.push_back(service);
}

void UnregisterFrameService(FrameService* service) {
    Services& s = All();
    auto it = std::find(s.list.begin(), s.list.end(), service);
    if (it == s.list.end()) {
        return;
    }
    *it = nullptr;
    s.hasHoles = true;
    Compact(s);
}

void RunFrameServicesBegin(double dt) {
    ForEach([dt](FrameService& service) { service.BeginFrame(dt); });
}

void RunFrameServicesEnd() {
    ForEach([](FrameService& service) { service.EndFrame(); });
}

}  // namespace engine
