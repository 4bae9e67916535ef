// The scene switch. The title scene and the play scene live side by side and
// are shown one at a time; LoadMng swaps their roots behind a full-screen
// cover that fades in, holds while the new root sets itself up, and fades out.
// On the way it starts or stops the title music, asks for the banner
// advertisement, hides the rectangle advertisement when the play scene is
// involved, and once the cover has gone saves the screenshot the title's
// share button sends. At start-up the cover is already up with a blinking
// loading indicator; the first ChangeScene("LoadScene") lifts it.
//
// Start-up: once the managers are up and the layout pass has run, the cover
// ends the first start-up phase (DataMng::EndFirstStartUpPhase), unless a
// launcher has taken the start over through UiMng::startLauncher; either way
// the second phase ends in CmnMng's FinishInit, whose titleReveal hook lifts
// the cover onto the title.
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
    // The loading indicator's blink: down to transparent and back, each way
    // over kBlinkSeconds, after kBlinkDelay.
    static constexpr double kBlinkSeconds = 2.0;
    static constexpr double kBlinkDelay = 0.3;
    // The picture of the screen the title's share button sends.
    static constexpr const char* kScreenshotName = "screenshotS.png";

    LoadMng() = default;
    LoadMng(const LoadMng&) = delete;

    // The start-up blink; the cover subscribes to the title reveal.
    void Awake() override;
    // Ends the first start-up phase once the layout pass has run.
    void Start() override;
    void OnDestroy() override;

    // Lifts the cover onto `page`: "LoadScene" (the first reveal after
    // start-up), "StartScene" (back to the title) or "GameScene".
    void ChangeScene(const std::string& page);
    // Lowers the cover, then runs "setGameScene" or "setStartScene" with `go`,
    // the scene root being left. Any other routine name is refused (logged,
    // nothing moves).
    void toOtherScene(engine::Object* go, const std::string& function);
    // The cover has gone: hide it, save the screenshot, tell the subscribers.
    void ChangeEnd(const std::string& page);

    // True while the cover is shown (up, or fading).
    bool Covering() const;
    // The loading indicator is still blinking (only until the first reveal).
    bool Blinking() const;

    // Where "screenshotS.png" is written on this device: the persistent data
    // folder on Android, the temporary folder elsewhere (which the quit
    // clean-up empties).
    static std::string ScreenshotPath();

    // After every completed switch (the cover gone, the screenshot written),
    // with the page it revealed. The point service's information panel and
    // tests subscribe.
    static engine::HookList<const std::string& /*page*/> switchEnded;

  private:
    // The timed routines the lowered cover starts.
    engine::Routine setGameScene(engine::Handle<engine::Object> go);
    engine::Routine setStartScene(engine::Handle<engine::Object> go);
    engine::Routine StartUpCtr();
    void FadeCover(float alpha, const char* then);
    void CoverDown();
    void SaveScreenshot();

    std::string page_;
    std::string function_;
    engine::Handle<engine::Object> leaving_;
    engine::HookList<>::Id revealHook_ = 0;
};
