#include "platform/services/ads/house_full_network.h"

#include <utility>

#include "platform/services/ads/ad_views.h"
#include "platform/system/log.h"

namespace engine::ads {

class HouseFullNetwork::Unit final : public FullAdUnit {
  public:
    Unit(HouseAdContext& context, AdKind kind, FullAdEvents events)
        : context_(context), kind_(kind), events_(std::move(events)) {}
    ~Unit() override { Destroy(); }

    void SetEvents(FullAdEvents events) { events_ = std::move(events); }

    void Load(const std::string& unitId) override {
        Cancel();
        destroyed_ = false;
        if (Anchored()) {
            view_.Clear();
            impressionSent_ = false;
        }
        ad_.reset();
        ticket_ = context_.source.Request(
            "full", kind_, unitId, [this](const HouseAdResult& result) { OnResult(result); });
    }

    bool IsLoaded() const override { return ad_ != nullptr; }

    void Show() override {
        if (Anchored()) {
            hidden_ = false;
            if (ad_ != nullptr) {
                view_.Show();
                CountImpression();
            }
            return;
        }
        if (ad_ == nullptr || showing_.Get() != nullptr) {
            return;
        }
        // An interstitial or a video is used once; the adapter loads the next.
        std::shared_ptr<HouseAd> ad = std::move(ad_);
        context_.source.PostEvent(*ad, "impression");
        std::weak_ptr<int> alive = alive_;
        auto rewarded = std::make_shared<bool>(false);
        FullScreenCallbacks callbacks;
        callbacks.click = [this, alive, ad] {
            if (!alive.expired()) {
                context_.OpenAdvertisedApp(*ad);
            }
        };
        if (kind_ == AdKind::RewardedVideo) {
            callbacks.completed = [this, alive, ad, rewarded] {
                // However often the end is seen, one showing rewards once.
                if (alive.expired() || *rewarded) {
                    return;
                }
                *rewarded = true;
                context_.source.PostEvent(*ad, "complete");
                if (auto handler = events_.rewarded) {
                    handler(kRewardAmount, kRewardType);
                }
            };
        }
        callbacks.closed = [this, alive](bool) {
            if (alive.expired()) {
                return;
            }
            if (auto handler = events_.closed) {
                handler();
            }
        };
        showing_ = ShowFullScreenAd(ad, std::move(callbacks));
        if (showing_.Get() == nullptr) {
            LogWarning(std::string("Ads: the full network's ") + AdKindName(kind_) +
                       " cannot be shown without a scene");
        }
    }

    void Hide() override {
        hidden_ = true;
        view_.Hide();
    }

    void Destroy() override {
        Cancel();
        destroyed_ = true;
        view_.Clear();
        ad_.reset();
        if (Object* o = showing_.Get()) {
            engine::Destroy(o);
        }
        showing_ = nullptr;
        // Callbacks of views still on their way out find this unit gone.
        alive_ = std::make_shared<int>(0);
    }

  private:
    bool Anchored() const { return kind_ == AdKind::Banner || kind_ == AdKind::Rectangle; }

    void Cancel() {
        if (ticket_ != 0) {
            context_.source.Cancel(ticket_);
            ticket_ = 0;
        }
    }

    void CountImpression() {
        if (!impressionSent_ && view_.Visible()) {
            impressionSent_ = true;
            context_.source.PostEvent(*ad_, "impression");
        }
    }

    void OnResult(const HouseAdResult& result) {
        ticket_ = 0;
        if (destroyed_) {
            return;
        }
        if (!result.ad) {
            // The handler may destroy this unit; nothing is touched after it.
            if (auto handler = events_.failed) {
                handler(result.message);
            }
            return;
        }
        ad_ = result.ad;
        if (Anchored()) {
            AnchoredPlacement placement;
            if (kind_ == AdKind::Banner) {
                placement.fullWidth = true;
            } else {
                placement.size = {300.0f, 250.0f};
            }
            std::weak_ptr<int> alive = alive_;
            std::shared_ptr<HouseAd> ad = ad_;
            view_.SetAd(ad_, placement, kind_ == AdKind::Banner ? kAdOrder : kAdOrder + 10,
                        [this, alive, ad] {
                            if (!alive.expired()) {
                                context_.OpenAdvertisedApp(*ad);
                            }
                        });
            // A view shows its ad as soon as it has one, unless it was hidden.
            if (!hidden_) {
                view_.Show();
                CountImpression();
            }
        }
        if (auto handler = events_.loaded) {
            handler(kAdapterClassName);
        }
    }

    HouseAdContext& context_;
    AdKind kind_;
    FullAdEvents events_;
    std::uint64_t ticket_ = 0;
    std::shared_ptr<HouseAd> ad_;
    AnchoredAdView view_;
    Handle<Object> showing_;
    bool hidden_ = false;
    bool destroyed_ = false;
    bool impressionSent_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

HouseFullNetwork::HouseFullNetwork(HouseAdContext& context)
    : context_(context),
      video_(std::make_unique<Unit>(context, AdKind::RewardedVideo, FullAdEvents{})) {}

HouseFullNetwork::~HouseFullNetwork() = default;

std::unique_ptr<FullAdUnit> HouseFullNetwork::CreateBanner(FullAdEvents events) {
    return std::make_unique<Unit>(context_, AdKind::Banner, std::move(events));
}

std::unique_ptr<FullAdUnit> HouseFullNetwork::CreateRectangle(FullAdEvents events) {
    return std::make_unique<Unit>(context_, AdKind::Rectangle, std::move(events));
}

std::unique_ptr<FullAdUnit> HouseFullNetwork::CreateInterstitial(FullAdEvents events) {
    return std::make_unique<Unit>(context_, AdKind::Interstitial, std::move(events));
}

FullAdUnit& HouseFullNetwork::RewardedVideo() {
    return *video_;
}

void HouseFullNetwork::SubscribeRewardedVideo(FullAdEvents events) {
    video_->SetEvents(std::move(events));
}

}  // namespace engine::ads
