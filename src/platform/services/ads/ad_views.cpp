#include "platform/services/ads/ad_views.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/canvas.h"
#include "platform/engine/label.h"
#include "platform/engine/physics.h"
#include "platform/engine/runtime_image.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "platform/system/device.h"
#include "platform/system/game_time.h"
#include "platform/system/screen.h"

namespace engine::ads {

namespace {

const Color kInk{0x2b / 255.0f, 0x2d / 255.0f, 0x42 / 255.0f, 1.0f};
constexpr const char* kLayerName = "AdCanvas";
// Wider and taller than any screen at the canvas's scale.
constexpr float kEverywhere = 8000.0f;

// Orders within the layer, from the bottom up.
constexpr int kBandOrder = 0;
constexpr int kPictureOrder = 2;
constexpr int kBackdropOrder = 40;
constexpr int kFullPictureOrder = 42;
constexpr int kChromeOrder = 46;
constexpr int kChromeTextOrder = 48;

// A plain white picture to tint, for backdrops and bands.
const std::string& WhiteTexture() {
    static const std::string name = [] {
        std::string n = RuntimeImages::Instance().NewName("ads-white");
        RuntimeImages::Instance().Put(n, 4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255));
        return n;
    }();
    return name;
}

Sprite* AddPicture(Object* object, const std::string& texture, int order, Color color) {
    auto* sprite = object->AddComponent<Sprite>();
    sprite->image.texture = texture;
    sprite->order = order;
    sprite->color = color;
    return sprite;
}

Object* Band(const std::string& name, Object* parent, Vec3 at, Vec2 size, int order, Color color) {
    Object* object = Object::Create(name, parent);
    object->SetLocalPosition(at);
    object->SetLocalScale({size.x / 4.0f, size.y / 4.0f});
    AddPicture(object, WhiteTexture(), order, color);
    return object;
}

bool Japanese() {
    return Device::SystemLanguage() == "Japanese";
}

// Runs its action when the pointer that pressed the area is let go over it,
// darkening its picture while held.
class AdButton : public Component {
  public:
    std::function<void()> action;
    void OnPointerDown() override {
        pressed_ = true;
        Tint(0.85f);
    }
    void OnPointerExit() override { Tint(1.0f); }
    void OnPointerEnter() override {
        if (pressed_) {
            Tint(0.85f);
        }
    }
    void OnPointerUp() override {
        Tint(1.0f);
        if (!pressed_) {
            return;
        }
        pressed_ = false;
        TouchArea* under = Physics::OverlapPoint(Pointer::WorldPosition());
        if (under == nullptr || under->Owner() != Owner() || !action) {
            return;
        }
        // The action may destroy this object; keep what it needs first.
        std::function<void()> run = action;
        run();
    }

  private:
    void Tint(float g) {
        if (auto* sprite = Owner()->GetComponent<Sprite>()) {
            sprite->color.r = sprite->color.g = sprite->color.b = g;
        }
    }
    bool pressed_ = false;
};

// Keeps a banner or rectangle at its edge of the screen as the window's size
// changes.
class AnchoredLayout : public Component {
  public:
    AnchoredPlacement placement;
    Vec2 pixels{1.0f, 1.0f};  // the creative's size
    Handle<Object> picture;
    Handle<Object> band;

    void Update() override { Place(); }

    void Place() {
        const Vec2 canvas = AdCanvasSize();
        const float perPoint = CanvasPixelsPerPoint();
        Vec2 size;
        if (placement.fullWidth) {
            size = {canvas.x, canvas.x * pixels.y / pixels.x};
        } else {
            size = {placement.size.x * perPoint, placement.size.y * perPoint};
        }
        // A unit never reaches past the screen's edges.
        if (size.x > canvas.x) {
            size = {canvas.x, size.y * canvas.x / size.x};
        }
        if (size == lastSize_ && canvas == lastCanvas_) {
            return;
        }
        lastSize_ = size;
        lastCanvas_ = canvas;
        float x = 0.0f;
        if (placement.horizontal == AnchoredPlacement::Horizontal::Left) {
            x = -canvas.x / 2 + size.x / 2;
        } else if (placement.horizontal == AnchoredPlacement::Horizontal::Right) {
            x = canvas.x / 2 - size.x / 2;
        }
        const float margin = placement.bottomMargin * perPoint;
        const float y = placement.vertical == AnchoredPlacement::Vertical::Top
                            ? canvas.y / 2 - size.y / 2 - margin
                            : -canvas.y / 2 + size.y / 2 + margin;
        Owner()->SetLocalPosition({0.0f, y, 0.0f});
        if (Object* p = picture.Get()) {
            p->SetLocalPosition({x, 0.0f, -0.01f});
            p->SetLocalScale({size.x / pixels.x, size.y / pixels.y});
            if (auto* area = p->GetComponent<BoxArea>()) {
                area->size = pixels;
            }
        }
        if (Object* b = band.Get()) {
            b->SetLocalScale({canvas.x / 4.0f, size.y / 4.0f});
        }
    }

  private:
    Vec2 lastSize_{-1.0f, -1.0f};
    Vec2 lastCanvas_{-1.0f, -1.0f};
};

// An interstitial or a rewarded video over the whole screen.
class FullScreenAd : public Component {
  public:
    std::shared_ptr<HouseAd> ad;
    FullScreenCallbacks callbacks;
    std::string texture;
    Handle<Object> picture;
    Handle<Object> closeButton;
    Handle<Object> timerPill;
    Handle<Label> timer;
    Handle<AudioSource> sound;
    double elapsed = 0.0;
    bool completed = false;
    bool closing = false;

    void Update() override {
        if (ad->video) {
            Advance(Time::DeltaTime());
        }
        Place();
    }

    void OnDestroy() override { RuntimeImages::Instance().Remove(texture); }

    void Advance(double dt) {
        const double length = ad->video->Seconds();
        elapsed = std::min(length, elapsed + std::max(0.0, dt));
        if (RuntimeImage* frame = RuntimeImages::Instance().Edit(texture)) {
            if (ad->video->PictureAt(elapsed, frame->rgba)) {
                RuntimeImages::Instance().Touch(texture);
            }
        }
        if (Label* label = timer.Get()) {
            const int left = static_cast<int>(std::ceil(std::max(0.0, length - elapsed) - 1e-6));
            if (left != shownLeft_) {
                shownLeft_ = left;
                if (left > 0) {
                    label->text = Japanese() ? "報酬まで " + std::to_string(left) + " 秒"
                                             : "Reward in " + std::to_string(left) + " s";
                } else {
                    label->text = Japanese() ? "報酬を獲得しました" : "Reward earned";
                }
            }
        }
        if (!completed && elapsed >= length) {
            completed = true;
            if (callbacks.completed) {
                std::function<void()> done = callbacks.completed;
                done();
            }
        }
    }

    void Close() {
        if (closing) {
            return;
        }
        closing = true;
        if (AudioSource* s = sound.Get()) {
            s->Stop();
        }
        std::function<void(bool)> closed = callbacks.closed;
        const bool done = completed;
        Destroy(Owner());
        if (closed) {
            closed(done);
        }
    }

    void Place() {
        const Vec2 canvas = AdCanvasSize();
        if (canvas == lastCanvas_) {
            return;
        }
        lastCanvas_ = canvas;
        if (Object* p = picture.Get()) {
            const RuntimeImage* image = RuntimeImages::Instance().Find(texture);
            if (image != nullptr) {
                // The whole picture, as large as the screen lets it be.
                const float room = canvas.y - (ad->video ? 2 * kBar : 0.0f);
                const float scale = std::min(canvas.x / static_cast<float>(image->width),
                                             room / static_cast<float>(image->height));
                p->SetLocalScale({scale, scale});
                if (auto* area = p->GetComponent<BoxArea>()) {
                    area->size = {static_cast<float>(image->width),
                                  static_cast<float>(image->height)};
                }
            }
        }
        if (Object* c = closeButton.Get()) {
            c->SetLocalPosition({canvas.x / 2 - 52.0f, canvas.y / 2 - 52.0f, -0.01f});
        }
        const Vec3 pillAt{-canvas.x / 2 + 130.0f, canvas.y / 2 - 52.0f, -0.01f};
        if (Object* t = timerPill.Get()) {
            t->SetLocalPosition(pillAt);
        }
        if (Label* label = timer.Get()) {
            label->Owner()->SetLocalPosition({pillAt.x, pillAt.y, -0.012f});
        }
    }

    static constexpr float kBar = 104.0f;  // room for the buttons above a video

  private:
    Vec2 lastCanvas_{-1.0f, -1.0f};
    int shownLeft_ = -1;
};

Object* CloseButton(Object* parent, std::function<void()> action) {
    Object* button =
        CreateSpriteObject("AdClose", parent, {0, 0, -0.01f}, "ads/close", kAdOrder + kChromeOrder);
    auto* area = button->AddComponent<CircleArea>();
    area->radius = 40.0f;
    button->AddComponent<AdButton>()->action = std::move(action);
    return button;
}

}  // namespace

Object* AdLayer() {
    Scene* scene = Scene::Current();
    if (scene == nullptr) {
        return nullptr;
    }
    static Handle<Object> layer;
    static Scene* layerScene = nullptr;
    if (Object* existing = layer.Get(); existing != nullptr && layerScene == scene) {
        return existing;
    }
    Object* root = Object::Create(kLayerName);
    root->SetLocalPosition({0, 0, kAdDepth});
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingLayer = kAdSortingLayer;
    layer = root;
    layerScene = scene;
    return root;
}

Vec2 AdCanvasSize() {
    const float w = static_cast<float>(std::max(1, Screen::Width()));
    const float h = static_cast<float>(std::max(1, Screen::Height()));
    return {640.0f, 640.0f * h / w};
}

float ScreenPoints() {
    const int w = std::max(1, Screen::Width());
    const int columns = std::max(1, w / 320);
    return static_cast<float>(w) / static_cast<float>(columns);
}

float CanvasPixelsPerPoint() {
    return 640.0f / ScreenPoints();
}

// --- banners and rectangles ---

AnchoredAdView::~AnchoredAdView() {
    Clear();
}

void AnchoredAdView::SetAd(std::shared_ptr<HouseAd> ad, AnchoredPlacement placement, int order,
                           std::function<void()> onClick) {
    const bool wasVisible = Visible();
    Clear();
    ad_ = std::move(ad);
    placement_ = placement;
    order_ = order;
    onClick_ = std::move(onClick);
    if (ad_ != nullptr) {
        texture_ = RuntimeImages::Instance().NewName(AdKindName(ad_->kind));
        std::vector<std::uint8_t> pixels = ad_->image.rgba;
        RuntimeImages::Instance().Put(texture_, ad_->image.width, ad_->image.height,
                                      std::move(pixels));
    }
    if (wasVisible) {
        Show();
    }
}

void AnchoredAdView::Build() {
    Object* layer = AdLayer();
    if (layer == nullptr || ad_ == nullptr) {
        return;
    }
    Object* root = Object::Create(std::string("Ad") + AdKindName(ad_->kind), layer);
    auto* layout = root->AddComponent<AnchoredLayout>();
    layout->placement = placement_;
    layout->pixels = {static_cast<float>(ad_->image.width), static_cast<float>(ad_->image.height)};
    if (placement_.expandFrame) {
        layout->band = Band("AdBand", root, {0, 0, 0}, {640.0f, 100.0f}, order_ + kBandOrder,
                            {0.95f, 0.96f, 0.98f, 1.0f});
    }
    Object* picture = Object::Create("AdPicture", root);
    AddPicture(picture, texture_, order_ + kPictureOrder, Color::White());
    picture->AddComponent<BoxArea>()->size = layout->pixels;
    std::function<void()> click = onClick_;
    picture->AddComponent<AdButton>()->action = [click] {
        if (click) {
            click();
        }
    };
    layout->picture = picture;
    layout->Place();
    object_ = root;
}

void AnchoredAdView::Show() {
    if (ad_ == nullptr) {
        return;
    }
    if (object_.Get() == nullptr) {
        Build();
    }
    if (Object* o = object_.Get()) {
        o->SetActive(true);
    }
}

void AnchoredAdView::Hide() {
    if (Object* o = object_.Get()) {
        o->SetActive(false);
    }
}

void AnchoredAdView::Clear() {
    if (Object* o = object_.Get()) {
        Destroy(o);
    }
    object_ = nullptr;
    if (!texture_.empty()) {
        RuntimeImages::Instance().Remove(texture_);
        texture_.clear();
    }
    ad_.reset();
}

bool AnchoredAdView::Visible() const {
    const Object* o = object_.Get();
    return o != nullptr && o->ActiveInHierarchy();
}

// --- full screen ---

Handle<Object> ShowFullScreenAd(const std::shared_ptr<HouseAd>& ad, FullScreenCallbacks callbacks) {
    Object* layer = AdLayer();
    if (layer == nullptr || ad == nullptr) {
        return {};
    }
    const bool video = ad->video != nullptr;
    Object* root = Object::Create(video ? "AdVideo" : "AdInterstitial", layer);
    // Nearer than the banners, still behind the launcher's overlay, whose areas
    // start 0.1 nearer than this layer.
    root->SetLocalPosition({0, 0, -0.02f});
    auto* view = root->AddComponent<FullScreenAd>();
    view->ad = ad;
    view->callbacks = std::move(callbacks);

    // The backdrop takes every tap that misses the ad's own buttons.
    Object* backdrop =
        Band("AdBackdrop", root, {0, 0, 0}, {kEverywhere, kEverywhere}, kAdOrder + kBackdropOrder,
             video ? Color{0.05f, 0.05f, 0.08f, 1.0f} : Color{0.05f, 0.05f, 0.08f, 0.88f});
    backdrop->AddComponent<BoxArea>()->size = {4.0f, 4.0f};

    view->texture = RuntimeImages::Instance().NewName(video ? "ad-video" : "ad-interstitial");
    if (video) {
        std::vector<std::uint8_t> first;
        ad->video->PictureAt(0.0, first);
        RuntimeImages::Instance().Put(view->texture, ad->video->Width(), ad->video->Height(),
                                      std::move(first));
    } else {
        std::vector<std::uint8_t> pixels = ad->image.rgba;
        RuntimeImages::Instance().Put(view->texture, ad->image.width, ad->image.height,
                                      std::move(pixels));
    }
    Object* picture = Object::Create("AdPicture", root);
    picture->SetLocalPosition({0, 0, -0.005f});
    AddPicture(picture, view->texture, kAdOrder + kFullPictureOrder, Color::White());
    picture->AddComponent<BoxArea>();
    Handle<FullScreenAd> self = view;
    picture->AddComponent<AdButton>()->action = [self] {
        if (FullScreenAd* v = self.Get(); v != nullptr && v->callbacks.click) {
            std::function<void()> click = v->callbacks.click;
            click();
        }
    };
    view->picture = picture;
    view->closeButton = CloseButton(root, [self] {
        if (FullScreenAd* v = self.Get()) {
            v->Close();
        }
    });

    if (video) {
        Object* pill = CreateSpriteObject("AdTimer", root, {0, 0, -0.03f}, "ads/timer",
                                          kAdOrder + kChromeOrder);
        view->timerPill = pill;
        Label* label = CreateLabel("AdTimerText", root, {0, 0, -0.04f}, 26, {210.0f, 56.0f},
                                   kAdOrder + kChromeTextOrder, Color::White());
        view->timer = label;
        const int channels = ad->video->Channels();
        const int rate = ad->video->SampleRate();
        if (channels > 0 && rate > 0) {
            AudioClipPtr clip =
                AudioClip::FromPcm(view->texture, ad->video->TakeSound(), channels, rate);
            if (clip) {
                auto* source = root->AddComponent<AudioSource>();
                source->SetClip(std::move(clip));
                source->Play();
                view->sound = source;
            }
        }
        view->Advance(0.0);
    }
    view->Place();
    return root;
}

}  // namespace engine::ads
