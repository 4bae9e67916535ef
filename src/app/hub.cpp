#include "app/hub.h"

#include "frontend/CommonObjects.h"
#include "frontend/LoadMng.h"
#include "frontend/SoundMng.h"
#include "frontend/StartMng.h"
#include "frontend/UiMng.h"
#include "launcher/Marlo.h"
#include "launcher/launcher_build.h"
#include "platform/engine/assets.h"
#include "platform/engine/audio_source.h"
#include "platform/system/log.h"
#include "points/points_build.h"
#include "services/CmnMng.h"

namespace tarnhill_app {

namespace {

// The title music (baked from assets/music/title.abc), streamed: it loops for
// as long as the title shows.
constexpr const char* kTitleMusic = "music/title";

void LoadTitleMusic(SoundMng* sound) {
    engine::Object* bgm = sound != nullptr ? sound->MainBgm.Get() : nullptr;
    auto* source = bgm != nullptr ? bgm->GetComponent<engine::AudioSource>() : nullptr;
    if (source == nullptr) {
        engine::LogError("Error: the hub has no title music source");
        return;
    }
    if (!source->Clip()) {
        source->SetClip(engine::Assets::Instance().LoadStream(kTitleMusic));
    }
}

}  // namespace

void Hub::Build() {
    // The launcher first: the layout manager starts its chain as it comes up.
    engine::Object* marloObject = nullptr;
    if (options_.launcher) {
        launcher_ = launcher::BuildLauncher();
        marloObject = launcher_->Owner();
    }
    const frontend::CommonObjects common = frontend::BuildCommonObjects(marloObject);
    LoadTitleMusic(common.sound);

    // The cover first: the title's play button lowers it.
    cover_.Build();
    LoadMng* load = cover_.Switch();

    PlayScreenOptions play;
    play.everyStage = true;
    play.autoplayLane = options_.autoplayLane;
    play_ = std::make_unique<PlayScreen>(play);
    play_->Build();
    play_->UseSceneSwitch(*load);

    title_ = std::make_unique<frontend::TitleScreen>(load);
    title_->Build();

    load->StartScene = title_->Root();
    load->GmScene = play_->Root();
    // The shared background the play scene scrolls; the layout pass records
    // where it goes back to.
    load->Background =
        common.ui != nullptr ? common.ui->Background : engine::Handle<engine::Object>();
    if (CmnMng* cmn = CmnMng::mng) {
        cmn->StartScene = title_->Root();
    }
    // After the title and the switch: it restarts the title through them.
    transfer_ = std::make_unique<frontend::TransferScreen>(load);
    transfer_->Build();
    // The point client last: it opens its panel over the title, and its run
    // report is the last of the result's calls.
    points_ = points::BuildPointClient(title_->Root()->GetComponent<StartMng>());
    cover_.Show();
}

}  // namespace tarnhill_app
