// A stand-in for the three ad networks (platform/services/ad_networks.h) for
// tests of the game's ad adapters: each unit kind fills or fails as the test
// sets it (as the operator does on the maker's server), every event comes on
// the next frame through the main-thread queue as the real networks' events
// do, and the test plays the player's part (closing an interstitial, watching
// a video to the end or not). Everything the adapters asked for is recorded.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/ad_networks.h"
#include "platform/system/frame_service.h"
#include "platform/system/main_thread_queue.h"

namespace tarnhill_test {

// How a network answers one kind of unit.
struct AdFill {
    bool fill = true;
    std::string message = "No fill";
};

// Runs `task` at the start of the next frame unless `alive` has gone.
inline void PostIfAlive(const std::shared_ptr<int>& alive, std::function<void()> task) {
    std::weak_ptr<int> token = alive;
    engine::MainThreadQueue::Instance().Post([token, task = std::move(task)] {
        if (token.lock()) {
            task();
        }
    });
}

// --- the full network -------------------------------------------------------

struct FakeFullUnitState {
    engine::AdKind kind = engine::AdKind::Banner;
    engine::FullAdEvents events;
    std::vector<std::string> loads;  // unit IDs, one per Load
    bool loaded = false;
    bool visible = false;  // banners and rectangles
    bool showing = false;  // interstitials and videos
    bool destroyed = false;
    int shows = 0;
};

class FakeFullUnit : public engine::FullAdUnit {
  public:
    FakeFullUnit(std::shared_ptr<FakeFullUnitState> state, std::shared_ptr<int> alive,
                 const std::map<engine::AdKind, AdFill>* fills)
        : state_(std::move(state)), alive_(std::move(alive)), fills_(fills) {}

    void Load(const std::string& unitId) override {
        state_->loads.push_back(unitId);
        state_->loaded = false;
        const auto it = fills_->find(state_->kind);
        const AdFill fill = it != fills_->end() ? it->second : AdFill{};
        auto state = state_;
        PostIfAlive(alive_, [state, fill] {
            if (state->destroyed) {
                return;
            }
            if (fill.fill) {
                state->loaded = true;
                if (state->events.loaded) {
                    state->events.loaded("HouseAdapter");
                }
            } else if (state->events.failed) {
                state->events.failed(fill.message);
            }
        });
    }
    bool IsLoaded() const override { return state_->loaded; }
    void Show() override {
        if (!state_->loaded || state_->destroyed) {
            return;
        }
        ++state_->shows;
        if (state_->kind == engine::AdKind::Banner || state_->kind == engine::AdKind::Rectangle) {
            state_->visible = true;
        } else {
            state_->showing = true;
        }
    }
    void Hide() override { state_->visible = false; }
    void Destroy() override {
        state_->destroyed = true;
        state_->visible = false;
    }

  private:
    std::shared_ptr<FakeFullUnitState> state_;
    std::shared_ptr<int> alive_;
    const std::map<engine::AdKind, AdFill>* fills_;
};

class FakeFullNetwork : public engine::FullAdNetwork {
  public:
    std::map<engine::AdKind, AdFill> fills;
    // Every unit made, in order; the rewarded-video object is `video`.
    std::vector<std::shared_ptr<FakeFullUnitState>> units;
    std::shared_ptr<FakeFullUnitState> video = std::make_shared<FakeFullUnitState>();
    int videoSubscriptions = 0;

    FakeFullNetwork() : videoUnit_(video, alive_, &fills) {
        video->kind = engine::AdKind::RewardedVideo;
    }

    std::unique_ptr<engine::FullAdUnit> CreateBanner(engine::FullAdEvents events) override {
        return Make(engine::AdKind::Banner, std::move(events));
    }
    std::unique_ptr<engine::FullAdUnit> CreateRectangle(engine::FullAdEvents events) override {
        return Make(engine::AdKind::Rectangle, std::move(events));
    }
    std::unique_ptr<engine::FullAdUnit> CreateInterstitial(engine::FullAdEvents events) override {
        return Make(engine::AdKind::Interstitial, std::move(events));
    }
    engine::FullAdUnit& RewardedVideo() override { return videoUnit_; }
    void SubscribeRewardedVideo(engine::FullAdEvents events) override {
        ++videoSubscriptions;
        video->events = std::move(events);
    }

    // The live (not destroyed) unit of a kind, or null.
    std::shared_ptr<FakeFullUnitState> Live(engine::AdKind kind) const {
        for (auto it = units.rbegin(); it != units.rend(); ++it) {
            if ((*it)->kind == kind && !(*it)->destroyed) {
                return *it;
            }
        }
        return nullptr;
    }
    int Created(engine::AdKind kind) const {
        int n = 0;
        for (const auto& unit : units) n += unit->kind == kind ? 1 : 0;
        return n;
    }
    bool BannerVisible(engine::AdKind kind = engine::AdKind::Banner) const {
        auto unit = Live(kind);
        return unit != nullptr && unit->visible;
    }

    // The player closes the interstitial on screen.
    void CloseInterstitial() {
        auto unit = Live(engine::AdKind::Interstitial);
        if (unit == nullptr || !unit->showing) {
            return;
        }
        unit->showing = false;
        unit->loaded = false;
        PostIfAlive(alive_, [unit] {
            if (unit->events.closed) {
                unit->events.closed();
            }
        });
    }
    // The player watches the video on screen to the end (the reward, then the
    // close) or closes it early (only the close). `rewardReports` repeats the
    // reward event, as a misbehaving network might.
    void FinishVideo(bool toTheEnd, int rewardReports = 1) {
        if (!video->showing) {
            return;
        }
        video->showing = false;
        video->loaded = false;
        auto state = video;
        PostIfAlive(alive_, [state, toTheEnd, rewardReports] {
            for (int i = 0; toTheEnd && i < rewardReports; ++i) {
                if (state->events.rewarded) {
                    state->events.rewarded(1.0, "coins");
                }
            }
            if (state->events.closed) {
                state->events.closed();
            }
        });
    }

  private:
    std::unique_ptr<engine::FullAdUnit> Make(engine::AdKind kind, engine::FullAdEvents events) {
        auto state = std::make_shared<FakeFullUnitState>();
        state->kind = kind;
        state->events = std::move(events);
        units.push_back(state);
        return std::make_unique<FakeFullUnit>(state, alive_, &fills);
    }

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    FakeFullUnit videoUnit_;
};

// --- the basic network ------------------------------------------------------

class FakeBasicNetwork : public engine::BasicAdNetwork, public engine::FrameService {
  public:
    struct Unit {
        engine::BasicAdUnitSettings settings;
        int setups = 0;
        int loads = 0;
        int shows = 0;
        int hides = 0;
        bool loaded = false;
        bool visible = false;
        bool showing = false;  // interstitials
        bool released = false;
        long callableAt = 0;
    };
    std::map<engine::AdKind, AdFill> fills;
    // By location ID.
    std::map<std::string, Unit> units;
    // Frames between a unit's set-up and the network being callable for it.
    int framesUntilCallable = 2;
    // Every report sent: operation and message.
    std::vector<std::pair<std::string, std::string>> reports;

    FakeBasicNetwork() { engine::RegisterFrameService(this); }
    ~FakeBasicNetwork() override { engine::UnregisterFrameService(this); }

    void BeginFrame(double) override { ++frame_; }

    bool Setup(const engine::BasicAdUnitSettings& settings) override {
        if (settings.locationId.empty()) {
            return false;
        }
        Unit& unit = units[settings.locationId];
        unit.settings = settings;
        ++unit.setups;
        unit.loaded = false;
        unit.callableAt = frame_ + framesUntilCallable;
        return true;
    }
    bool CanCall(const std::string& locationId) const override {
        const auto it = units.find(locationId);
        return it != units.end() && frame_ >= it->second.callableAt;
    }
    void Load(const std::string& locationId) override {
        auto it = units.find(locationId);
        if (it == units.end()) {
            return;
        }
        ++it->second.loads;
        const auto f = fills.find(it->second.settings.kind);
        const AdFill fill = f != fills.end() ? f->second : AdFill{};
        PostIfAlive(alive_, [this, locationId, fill] {
            Unit& unit = units[locationId];
            if (fill.fill) {
                unit.loaded = true;
                if (unit.settings.kind != engine::AdKind::Interstitial && !unit.settings.hidden) {
                    unit.visible = true;
                }
                Send(unit, "BasicAdReceiveAd", "BasicAdReceiveAd: location " + locationId);
            } else {
                Send(unit, "BasicAdFailedToReceiveAd",
                     "BasicAdFailedToReceiveAd: location " + locationId + ": " + fill.message);
            }
        });
    }
    void Show(const std::string& locationId) override {
        auto it = units.find(locationId);
        if (it == units.end() || !it->second.loaded) {
            return;
        }
        ++it->second.shows;
        if (it->second.settings.kind == engine::AdKind::Interstitial) {
            it->second.showing = true;
        } else {
            it->second.visible = true;
        }
    }
    void Hide(const std::string& locationId) override {
        auto it = units.find(locationId);
        if (it != units.end()) {
            ++it->second.hides;
            it->second.visible = false;
        }
    }
    void Release(const std::string& locationId) override { units[locationId].released = true; }
    void SetReport(Report report) override { report_ = std::move(report); }

    // The unit of a kind, or null when none was set up.
    Unit* Of(engine::AdKind kind) {
        for (auto& [id, unit] : units) {
            if (unit.settings.kind == kind) {
                return &unit;
            }
        }
        return nullptr;
    }
    bool Visible(engine::AdKind kind) {
        Unit* unit = Of(kind);
        return unit != nullptr && unit->visible;
    }
    // The player closes the interstitial on screen.
    void CloseInterstitial() {
        Unit* unit = Of(engine::AdKind::Interstitial);
        if (unit == nullptr || !unit->showing) {
            return;
        }
        unit->showing = false;
        unit->loaded = false;
        const std::string id = unit->settings.locationId;
        PostIfAlive(alive_, [this, id] {
            Send(units[id], "BasicAdInterstitialClose", "BasicAdInterstitialClose: location " + id);
        });
    }
    // Sends a report of the test's own.
    void SendReport(const std::string& receiver, const std::string& operation,
                    const std::string& message) {
        reports.emplace_back(operation, message);
        if (report_) {
            report_(receiver, operation, message);
        }
    }

  private:
    void Send(const Unit& unit, const std::string& operation, const std::string& message) {
        SendReport(unit.settings.receiver, operation, message);
    }

    Report report_;
    long frame_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// --- the video network ------------------------------------------------------

class FakeVideoNetwork : public engine::VideoAdNetwork {
  public:
    AdFill fill;
    std::string placementId;
    int inits = 0;
    int loads = 0;
    int shows = 0;
    bool ready = false;
    bool showing = false;
    std::vector<engine::VideoAdEvent> sent;

    void Init(const std::string& placement,
              std::function<void(const engine::VideoAdEventInfo&)> listener) override {
        ++inits;
        placementId = placement;
        listener_ = std::move(listener);
    }
    void Load() override {
        ++loads;
        ready = false;
        const AdFill f = fill;
        PostIfAlive(alive_, [this, f] {
            Send(engine::VideoAdEvent::LoadStart);
            if (f.fill) {
                ready = true;
                Send(engine::VideoAdEvent::DidReceive, "house");
            } else {
                Send(engine::VideoAdEvent::DidFailToLoad, "", f.message);
            }
        });
    }
    bool IsReady() const override { return ready; }
    void Show() override {
        ++shows;
        if (!ready) {
            PostIfAlive(alive_, [this] {
                Send(engine::VideoAdEvent::DidFailToShow, "", "no video ready");
            });
            return;
        }
        ready = false;
        showing = true;
        PostIfAlive(alive_, [this] { Send(engine::VideoAdEvent::DidOpen, "house"); });
    }

    // The player watches the video on screen to the end (completed, then
    // closed) or closes it early; `completeReports` repeats the completion.
    void FinishVideo(bool toTheEnd, int completeReports = 1) {
        if (!showing) {
            return;
        }
        showing = false;
        PostIfAlive(alive_, [this, toTheEnd, completeReports] {
            for (int i = 0; toTheEnd && i < completeReports; ++i) {
                Send(engine::VideoAdEvent::DidComplete, "house");
            }
            Send(engine::VideoAdEvent::DidClose, "house");
        });
    }
    // An event of the test's own.
    void Send(engine::VideoAdEvent event, const std::string& network = "",
              const std::string& detail = "") {
        sent.push_back(event);
        if (listener_) {
            listener_({event, placementId, network, detail});
        }
    }

  private:
    std::function<void(const engine::VideoAdEventInfo&)> listener_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// --- all three, installed as the active networks ---------------------------

class FakeAdNetworks : public engine::AdNetworks {
  public:
    FakeFullNetwork full;
    FakeBasicNetwork basic;
    FakeVideoNetwork video;

    engine::FullAdNetwork& Full() override { return full; }
    engine::BasicAdNetwork& Basic() override { return basic; }
    engine::VideoAdNetwork& Video() override { return video; }

    // Makes a set the active networks and returns it (owned by AdNetworks).
    static FakeAdNetworks& Install() {
        auto networks = std::make_unique<FakeAdNetworks>();
        FakeAdNetworks& ref = *networks;
        engine::AdNetworks::SetActive(std::move(networks));
        return ref;
    }
};

}  // namespace tarnhill_test
