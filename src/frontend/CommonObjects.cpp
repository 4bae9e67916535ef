#include "frontend/CommonObjects.h"

#include <string>
#include <string_view>
#include <vector>

#include "data/DataMng.h"
#include "frontend/CharaWardrobe.h"
#include "frontend/SoundMng.h"
#include "frontend/UiMng.h"
#include "platform/engine/assets.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "services/BasicAdMng.h"
#include "services/CmnMng.h"
#include "services/FullAdMng.h"
#include "services/RankingMng.h"
#include "services/VideoAdMng.h"

namespace frontend {

namespace {

using engine::Object;

// The stone counter's place in the top bar: its centre 0.45 below the top
// edge at the right. The gem stands right of the digits and the digits fill
// from the right (blank leading places are left empty), so the gem always
// sits next to the number however many digits show. The gem (36 px wide)
// keeps about 0.2 units from the right edge, as the progress bar does from
// the left one.
constexpr engine::Vec3 kStoneCounterAt{1.85f, -0.45f, -2.0f};
constexpr float kDigitPitch = 0.28f;
constexpr float kOnesDigitX = 0.55f;
constexpr float kGemX = 0.92f;

Object* SpriteObject(const std::string& name, Object* parent, engine::Vec3 position,
                     const std::string& art, int order) {
    return engine::CreateSpriteObject(name, parent, position, art, order);
}

}  // namespace

engine::AudioClipPtr LoadClipNow(const std::string& name) {
    engine::AudioClipPtr result;
    engine::Assets::Instance().LoadClip(
        name, [&result](engine::AudioClipPtr clip) { result = std::move(clip); });
    if (!result) {
        engine::Assets::Instance().WaitForClips(60.0);
    }
    return result;
}

CommonObjects BuildCommonObjects(engine::Object* marloObject) {
    CommonObjects common;

    // The managers. DataMng draws the stone counter when it comes up, so the
    // counter's digit slots exist first.
    Object* managers = Object::Create("Managers");
    managers->SetActive(false);
    // The common touch blocker (DataMng::cmnCover): off until a panel over
    // the title (the point service's) turns it on; in front of the title and
    // the play scene, behind the scene switch's cover and the layers above.
    managers->SetLocalPosition({0.0f, 0.0f, -9.0f});
    auto* blocker = managers->AddComponent<engine::BoxArea>();
    blocker->size = {6000.0f, 6000.0f};
    blocker->SetEnabled(false);
    DataMng* data = managers->AddComponent<DataMng>();
    managers->AddComponent<CmnMng>();
    // The three ad networks' adapters, which CmnMng routes each ad to.
    managers->AddComponent<FullAdMng>();
    BasicAdMng* basicAds = managers->AddComponent<BasicAdMng>();
    basicAds->extraBottomSpace = &UiMng::addBot;
    managers->AddComponent<VideoAdMng>();
    managers->AddComponent<RankingMng>();
    data->Tracks.resize(DataMng::StageCnt);

    // The layout manager and the wardrobe.
    Object* uiObj = Object::Create("UiMng");
    uiObj->SetActive(false);
    UiMng* ui = uiObj->AddComponent<UiMng>();
    ui->MarloObject = marloObject;
    CharaWardrobe::BuildTables(*ui);

    // The top bar, pinned to the top edge (below the notch margin on tall
    // screens) by the layout pass.
    Object* topBar = Object::Create("TopBar");
    ui->TopObj.emplace_back(topBar);

    Object* stoneCounter = Object::Create("StoneCounter", topBar);
    stoneCounter->SetLocalPosition(kStoneCounterAt);
    SpriteObject("StoneIcon", stoneCounter, {kGemX, 0.0f, 0.0f}, "play/stone", 40);
    std::vector<engine::Handle<engine::Sprite>> stoneDigs;
    for (int i = 0; i < DataMng::kStoneDigits; ++i) {
        Object* slot = SpriteObject("StoneDig" + std::to_string(i), stoneCounter,
                                    {kOnesDigitX - kDigitPitch * static_cast<float>(i), 0.0f, 0.0f},
                                    "ui/num_0", 40);
        stoneDigs.emplace_back(slot->GetComponent<engine::Sprite>());
    }
    DataMng::stoneDigs = stoneDigs;
    data->StoneDigs = stoneDigs;
    data->CmnNums = ui->CmnNums;

    // The sound effects and the title music's source.
    Object* soundObj = Object::Create("SoundMng");
    soundObj->SetActive(false);
    SoundMng* sound = soundObj->AddComponent<SoundMng>();
    for (std::string_view effect : SoundMng::kEffectNames) {
        Object* fx = Object::Create(std::string(effect), soundObj);
        auto* source = fx->AddComponent<engine::AudioSource>();
        source->SetClip(LoadClipNow("music/effects/" + std::string(effect)));
        *sound->EffectField(effect) = source;
    }
    Object* bgm = Object::Create("MainBgm", soundObj);
    auto* bgmSource = bgm->AddComponent<engine::AudioSource>();
    bgmSource->SetLoop(true);
    bgmSource->SetVolume(0.0f);
    sound->MainBgm = bgm;

    managers->SetActive(true);
    uiObj->SetActive(true);
    soundObj->SetActive(true);
    DataMng::DispStoneCounter();

    common.data = data;
    common.ui = ui;
    common.sound = sound;
    common.topBar = topBar;
    return common;
}

}  // namespace frontend
