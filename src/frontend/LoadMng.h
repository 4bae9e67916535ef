// The scene switch. The title scene and the play scene live side by side and
// are shown one at a time; LoadMng swaps their roots behind a full-screen
// cover that fades in, holds while the new root sets itself up, and fades out.
// On the way it starts or stops the title music, asks for the banner
// advertisement, hides the rectangle advertisement when the play scene is
// involved, and once the cover has gone saves the screenshot the title's
// share button sends. At start-up the cover is already up with a blinking
// loading indicator; the first ChangeScene("LoadScene") lifts it.
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/object.h"

class SoundMng;
class UiMng;

class LoadMng : public engine::Component {
  public:
    static engine::Handle<LoadMng> mng;

    // --- set in the scene
    engine::Handle<UiMng> uiMng;
    engine::Handle<SoundMng> soundMng;
    engine::Handle<engine::Object> Loading;
    engine::Handle<engine::Object> Background;
    engine::Handle<engine::Object> StartScene;
    engine::Handle<engine::Object> GmScene;

    // Seconds of the cover's fades and of the hold with the new root shown.
    static constexpr double kFadeSeconds = 1.0;
    static constexpr double kHoldSeconds = 1.0;

    LoadMng() = default;
    LoadMng(const LoadMng&) = delete;

    void Awake() override;

    // Lifts the cover onto `page`: "LoadScene" (the first reveal after
    // start-up), "StartScene" (back to the title) or "GameScene".
    void ChangeScene(const std::string& page);
    // Lowers the cover, then runs "setGameScene" or "setStartScene" with `go`,
    // the scene root being left.
    void toOtherScene(engine::Object* go, const std::string& function);

    // True while the cover is shown (up, or fading).
    bool Covering() const;

    // After every completed switch (the cover gone, the screenshot written),
    // with the page it revealed. The point service's information panel and
    // tests subscribe.
    static engine::HookList<const std::string& /*page*/> switchEnded;
};
