#include "frontend/DemoScreen.h"

#include <cstdio>
#include <string>

#include "platform/engine/assets.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/canvas.h"
#include "platform/engine/draw_list.h"
#include "platform/engine/handle.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "platform/engine/tween.h"
#include "platform/system/game_time.h"
#include "platform/system/log.h"

namespace frontend {

namespace {

DemoReport g_report;

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

// Counts finished tweens and ticks once a second.
class DemoDirector : public engine::Component {
  public:
    void Awake() override {
        RegisterOperation("MoveEnd", [] {
            ++g_report.tweensFinished;
            engine::Log("Demo: the climber reached the top at " +
                        Seconds(engine::Time::GameTime()) + " s");
        });
        RegisterOperation("FadeEnd", [] {
            ++g_report.tweensFinished;
            engine::Log("Demo: the title faded in at " + Seconds(engine::Time::GameTime()) + " s");
        });
    }
    void Start() override { StartRoutine(Tick()); }

  private:
    engine::Routine Tick() {
        for (;;) {
            co_await engine::WaitSeconds(1.0);
            ++g_report.routineTicks;
            engine::Log("Demo: routine tick " + std::to_string(g_report.routineTicks) + " at " +
                        Seconds(engine::Time::GameTime()) + " s");
        }
    }
};

class DemoButton : public engine::Component {
  public:
    void OnPointerDown() override {
        ++g_report.presses;
        if (auto* sprite = GetComponent<engine::Sprite>()) {
            sprite->color = {0.8f, 0.8f, 0.8f, 1.0f};
        }
        engine::Log("Demo: button pressed");
    }
    void OnPointerUp() override {
        if (auto* sprite = GetComponent<engine::Sprite>()) {
            sprite->color = engine::Color::White();
        }
        engine::TouchArea* under = engine::Physics::OverlapPoint(engine::Pointer::WorldPosition());
        if (under && under->Owner() == Owner()) {
            ++g_report.clicks;
            engine::Log("Demo: button released over itself");
            engine::Tween::ScaleTo(Owner(), {1.2f, 1.2f}, 0.1).Loop(engine::LoopType::PingPong, 2);
        } else {
            engine::Log("Demo: button released elsewhere");
        }
    }
};

// Presses and releases at a world point on the frames given.
class SelfTap : public engine::Component {
  public:
    long long pressFrame = -1;
    engine::Vec2 at;

    void Update() override {
        const auto frame = static_cast<long long>(engine::Time::FrameCount());
        engine::Scene* scene = engine::Scene::Current();
        if (scene == nullptr || pressFrame < 0) {
            return;
        }
        if (frame == pressFrame) {
            scene->Pointer().Queue(engine::PointerInput::Action::Press, at, true);
        } else if (frame == pressFrame + 1) {
            scene->Pointer().Queue(engine::PointerInput::Action::Release, at, true);
        }
    }
};

engine::Object* MakeSprite(const char* name, const char* texture, engine::Vec3 at,
                           engine::Object* parent, int order = 0) {
    engine::Object* o = engine::Object::Create(name, parent);
    o->SetLocalPosition(at);
    auto* sprite = o->AddComponent<engine::Sprite>();
    sprite->image.texture = texture;
    sprite->order = order;
    return o;
}

engine::Label* MakeLabel(const char* name, engine::Object* canvas, engine::Vec3 at,
                         const char* text, int size) {
    engine::Object* o = engine::Object::Create(name, canvas);
    o->SetLocalPosition(at);
    auto* label = o->AddComponent<engine::Label>();
    label->text = text;
    label->fontSize = size;
    label->boxSize = {600, 120};
    return label;
}

}  // namespace

void DemoScreen::Build() {
    g_report = {};
    engine::Object* root = MakeRoot("Demo", true);
    engine::Object* director = engine::Object::Create("Director", root);
    director->AddComponent<DemoDirector>();

    MakeSprite("Background", "art/background", {0, 0, 10}, root, -10);
    engine::Object* stairs = engine::Object::Create("Stairs", root);
    for (int i = 0; i < 5; ++i) {
        MakeSprite(("Step" + std::to_string(i)).c_str(), "art/step",
                   {-1.0f + 0.5f * i, -1.0f + 0.5f * i, 0}, stairs);
    }
    engine::Object* climber = MakeSprite("Climber", "art/chara_body", {-1.0f, -0.7f, -1}, root, 5);
    engine::Tween::MoveTo(climber, {1.0f, 1.3f, -1}, 1.5)
        .Ease(engine::EaseType::InOutQuad)
        .OnComplete(director, "MoveEnd");

    engine::Object* button =
        MakeSprite("PlayBtn", "art/button", {ButtonPosition().x, ButtonPosition().y, -2}, root);
    button->AddComponent<engine::BoxArea>()->size = {2.0f, 0.8f};
    button->AddComponent<DemoButton>();

    engine::Object* canvas = engine::Object::Create("Canvas", root);
    canvas->AddComponent<engine::Canvas>();
    engine::Label* title = MakeLabel("TitleJp", canvas, {0, 360, 0},
                                     "ようこそ<color=#ffcc00>ターンヒル</color>へ\n"
                                     "<size=28>タップして<color=red>スタート</color></size>",
                                     44);
    title->color.a = 0.0f;
    MakeLabel("TitleEn", canvas, {0, 250, 0},
              "Welcome to <color=yellow>Tarnhill</color>\n<size=28>Tap to <b>start</b></size>", 40);
    engine::Tween::FadeTo(title->Owner(), 1.0f, 1.0).Delay(0.25).OnComplete(director, "FadeEnd");

    // A looping sound. The registry makes this one in code, so it is handed
    // over at once; a baked clip would arrive a frame or more later.
    engine::Object* loop = engine::Object::Create("DemoLoop", root);
    engine::AudioSource* source = loop->AddComponent<engine::AudioSource>();
    source->SetLoop(true);
    source->SetVolume(0.6f);
    engine::Handle<engine::AudioSource> handle(source);
    engine::Assets::Instance().LoadClip("sound/demo_loop", [handle](engine::AudioClipPtr clip) {
        if (engine::AudioSource* s = handle.Get(); s != nullptr && clip) {
            s->SetClip(std::move(clip));
            s->Play();
        }
    });
}

void DemoScreen::TapButtonAtFrame(long long frame) {
    if (engine::Object* root = Root()) {
        auto* tap = root->AddComponent<SelfTap>();
        tap->pressFrame = frame;
        tap->at = ButtonPosition();
    }
}

const DemoReport& DemoScreen::Counts() const {
    return g_report;
}

std::string DemoScreen::Report() const {
    std::string text;
    for (const std::string& line : Describe()) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

std::vector<std::string> DemoScreen::Describe() const {
    std::vector<std::string> lines;
    engine::Scene* scene = engine::Scene::Current();
    if (scene == nullptr) {
        return lines;
    }
    int objects = 0;
    std::vector<const engine::Object*> stack;
    for (std::size_t i = 0; i < scene->RootCount(); ++i) {
        stack.push_back(scene->Root(i));
    }
    while (!stack.empty()) {
        const engine::Object* o = stack.back();
        stack.pop_back();
        ++objects;
        for (std::size_t i = 0; i < o->ChildCount(); ++i) {
            stack.push_back(o->Child(i));
        }
    }
    const engine::DrawList& list = scene->LastDrawList();
    lines.push_back("objects: " + std::to_string(objects) +
                    ", drawn last frame: " + std::to_string(list.items.size()) + " (" +
                    std::to_string(scene->Sprites().size()) + " sprites, " +
                    std::to_string(scene->Labels().size()) + " labels)");
    for (const engine::Label* label : scene->Labels()) {
        std::string text;
        int line = 0;
        for (const engine::LabelRun& run : label->Runs()) {
            while (line < run.line) {
                text += " / ";
                ++line;
            }
            text += run.text;
        }
        lines.push_back("label " + label->Name() + ": " + text + " (" +
                        std::to_string(label->Runs().size()) + " runs, alpha " +
                        Seconds(label->color.a) + ")");
    }
    lines.push_back("touches: " + std::to_string(g_report.presses) + " press(es), " +
                    std::to_string(g_report.clicks) + " click(s)");
    lines.push_back("tweens finished: " + std::to_string(g_report.tweensFinished));
    lines.push_back("routine ticks: " + std::to_string(g_report.routineTicks));
    return lines;
}

}  // namespace frontend
