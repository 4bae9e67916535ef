#include "platform/services/ads/house_basic_network.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/services/ads/ad_views.h"
#include "platform/system/log.h"

namespace engine::ads {

struct HouseBasicNetwork::Unit {
    BasicAdUnitSettings settings;
    std::uint64_t callableFrame = 0;
    std::uint64_t ticket = 0;
    std::shared_ptr<HouseAd> ad;
    AnchoredAdView view;
    Handle<Object> showing;
    bool visible = true;
    bool impressionSent = false;
    int failures = 0;
    std::uint64_t restUntil = 0;  // no loads before this frame
    std::uint64_t loadAt = 0;     // a load the network makes by itself, or 0
};

HouseBasicNetwork::HouseBasicNetwork(HouseAdContext& context) : context_(context) {}

HouseBasicNetwork::~HouseBasicNetwork() {
    for (auto& [id, unit] : units_) {
        if (unit->ticket != 0) {
            context_.source.Cancel(unit->ticket);
        }
    }
}

HouseBasicNetwork::Unit* HouseBasicNetwork::Find(const std::string& locationId) const {
    auto it = units_.find(locationId);
    return it == units_.end() ? nullptr : it->second.get();
}

bool HouseBasicNetwork::Setup(const BasicAdUnitSettings& s) {
    const bool numeric = !s.locationId.empty() && s.locationId.size() <= 32 &&
                         std::all_of(s.locationId.begin(), s.locationId.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; });
    std::string problem;
    if (!numeric) {
        problem = "the location ID \"" + s.locationId + "\" is not a number";
    } else if (s.kind == AdKind::RewardedVideo) {
        problem = "the basic network has no rewarded videos";
    } else if (s.kind == AdKind::Banner && s.type != "SP" && s.type != "FREE") {
        problem = "a banner's type is \"SP\" or \"FREE\", not \"" + s.type + "\"";
    } else if (s.kind == AdKind::Rectangle && s.type != "RECT") {
        problem = "a rectangle's type is \"RECT\", not \"" + s.type + "\"";
    } else if (s.kind == AdKind::Banner && s.type == "FREE" && (s.width <= 0 || s.height <= 0)) {
        problem = "a free-size banner needs a width and a height";
    } else if (!(s.scale > 0.0f && s.scale <= 8.0f)) {
        problem = "the scale " + std::to_string(s.scale) + " is outside 0 to 8";
    } else if (s.receiver.empty()) {
        problem = "no receiver is named for the reports";
    }
    if (!problem.empty()) {
        LogWarning("Ads: the basic network cannot set up a unit: " + problem);
        return false;
    }
    if (Unit* old = Find(s.locationId); old != nullptr && old->ticket != 0) {
        context_.source.Cancel(old->ticket);
    }
    auto unit = std::make_unique<Unit>();
    unit->settings = s;
    unit->visible = !s.hidden;
    unit->callableFrame = context_.Frame() + kSetupFrames;
    units_[s.locationId] = std::move(unit);
    return true;
}

bool HouseBasicNetwork::CanCall(const std::string& locationId) const {
    const Unit* unit = Find(locationId);
    return unit != nullptr && context_.Frame() >= unit->callableFrame;
}

void HouseBasicNetwork::Load(const std::string& locationId) {
    Unit* unit = Find(locationId);
    if (unit == nullptr) {
        LogWarning("Ads: the basic network has no unit " + locationId + " set up");
        return;
    }
    if (context_.Frame() < unit->restUntil) {
        return;  // resting after too many failures; it loads by itself afterwards
    }
    Request(*unit);
}

void HouseBasicNetwork::Request(Unit& unit) {
    if (unit.ticket != 0) {
        context_.source.Cancel(unit.ticket);
    }
    unit.loadAt = 0;
    const std::string id = unit.settings.locationId;
    unit.ticket =
        context_.source.Request("basic", unit.settings.kind, id,
                                [this, id](const HouseAdResult& result) { OnResult(id, result); });
}

void HouseBasicNetwork::OnResult(const std::string& locationId, const HouseAdResult& result) {
    Unit* unit = Find(locationId);
    if (unit == nullptr) {
        return;
    }
    unit->ticket = 0;
    const BasicAdUnitSettings& s = unit->settings;
    if (!result.ad) {
        if (result.unreachable) {
            unit->loadAt = context_.Frame() + kRetryFrames;
            Send(*unit, "BasicAdNeedConnection", "location " + locationId + ": " + result.message);
            return;
        }
        if (++unit->failures >= kErrorLimit) {
            unit->failures = 0;
            unit->restUntil = context_.Frame() + kRestFrames;
            unit->loadAt = unit->restUntil;
            Send(*unit, "BasicAdExceedErrorLimit",
                 "location " + locationId + ": " + std::to_string(kErrorLimit) +
                     " failures in a row, resting before the next load");
            // The receiver may have released the unit meanwhile.
            unit = Find(locationId);
            if (unit == nullptr) {
                return;
            }
        }
        Send(*unit, "BasicAdFailedToReceiveAd", "location " + locationId + ": " + result.message);
        return;
    }
    unit->failures = 0;
    unit->ad = result.ad;
    if (s.kind != AdKind::Interstitial) {
        AnchoredPlacement placement;
        if (s.type == "FREE") {
            placement.size = {static_cast<float>(s.width), static_cast<float>(s.height)};
        } else if (s.type == "RECT") {
            placement.size = {300.0f * s.scale, 250.0f * s.scale};
        } else {
            placement.size = {320.0f * s.scale, 50.0f * s.scale};
        }
        placement.bottomMargin = static_cast<float>(s.margin[3]);
        placement.horizontal = s.horizontal == "LEFT"    ? AnchoredPlacement::Horizontal::Left
                               : s.horizontal == "RIGHT" ? AnchoredPlacement::Horizontal::Right
                                                         : AnchoredPlacement::Horizontal::Center;
        placement.vertical = s.vertical == "TOP" ? AnchoredPlacement::Vertical::Top
                                                 : AnchoredPlacement::Vertical::Bottom;
        placement.expandFrame = s.expandFrame;
        std::shared_ptr<HouseAd> ad = result.ad;
        unit->view.SetAd(result.ad, placement,
                         s.kind == AdKind::Banner ? kAdOrder + 4 : kAdOrder + 14,
                         [this, ad] { context_.OpenAdvertisedApp(*ad); });
        // (The view goes with its unit, so its clicks never outlive this network.)
        unit->impressionSent = false;
        if (unit->visible) {
            Show(locationId);
        }
    }
    Send(*unit, "BasicAdReceiveAd",
         "location " + locationId + ": received an ad for " +
             (result.ad->appName.empty() ? result.ad->app : result.ad->appName));
}

void HouseBasicNetwork::Show(const std::string& locationId) {
    Unit* unit = Find(locationId);
    if (unit == nullptr) {
        return;
    }
    if (unit->settings.kind != AdKind::Interstitial) {
        unit->visible = true;
        if (unit->view.HasAd()) {
            unit->view.Show();
            if (!unit->impressionSent && unit->view.Visible()) {
                unit->impressionSent = true;
                context_.source.PostEvent(*unit->ad, "impression");
            }
        }
        return;
    }
    if (unit->ad == nullptr || unit->showing.Get() != nullptr) {
        LogWarning("Ads: the basic network's interstitial " + locationId + " has no ad to show");
        return;
    }
    std::shared_ptr<HouseAd> ad = std::move(unit->ad);
    context_.source.PostEvent(*ad, "impression");
    FullScreenCallbacks callbacks;
    std::weak_ptr<int> alive = alive_;
    callbacks.click = [this, alive, ad] {
        if (!alive.expired()) {
            context_.OpenAdvertisedApp(*ad);
        }
    };
    callbacks.closed = [this, alive, locationId](bool) {
        if (alive.expired()) {
            return;
        }
        if (Unit* u = Find(locationId)) {
            Send(*u, "BasicAdInterstitialClose", "location " + locationId + ": closed");
        }
    };
    unit->showing = ShowFullScreenAd(ad, std::move(callbacks));
}

void HouseBasicNetwork::Hide(const std::string& locationId) {
    if (Unit* unit = Find(locationId)) {
        unit->visible = false;
        unit->view.Hide();
    }
}

void HouseBasicNetwork::Release(const std::string& locationId) {
    auto it = units_.find(locationId);
    if (it == units_.end()) {
        return;
    }
    if (it->second->ticket != 0) {
        context_.source.Cancel(it->second->ticket);
    }
    if (Object* o = it->second->showing.Get()) {
        Destroy(o);
    }
    units_.erase(it);
}

void HouseBasicNetwork::SetReport(Report report) {
    report_ = std::move(report);
}

void HouseBasicNetwork::Send(const Unit& unit, const char* operation, const std::string& message) {
    if (report_) {
        Report report = report_;
        report(unit.settings.receiver, operation, message);
    }
}

void HouseBasicNetwork::Tick() {
    const std::uint64_t frame = context_.Frame();
    std::vector<Unit*> due;
    for (auto& [id, unit] : units_) {
        if (unit->loadAt != 0 && frame >= unit->loadAt && unit->ticket == 0) {
            due.push_back(unit.get());
        }
    }
    for (Unit* unit : due) {
        Request(*unit);
    }
}

}  // namespace engine::ads
