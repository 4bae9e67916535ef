#include "play/GmStepMng.h"

#include <cstddef>

#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "frontend/SoundMng.h"
#include "music/music.h"
#include "platform/engine/object.h"
#include "platform/engine/tween.h"
#include "platform/system/settings.h"
#include "play/GmMng.h"
#include "services/CmnMng.h"

void GmStepMng::Awake() {
    // Operations are per instance and not cloned: every step registers its own.
    RegisterOperation("DisableEnd", [this] { DisableEnd(); });
}

void GmStepMng::OnEnable() {
    dispFlag = true;
    // A unit is a quarter beat; until the music has a tempo the fade takes
    // a beat of 120 per minute.
    double unit = Music::MusicTimeUnit();
    if (unit <= 0.0) {
        unit = 0.125;
    }
    engine::Tween::FadeTo(Owner(), 1.0f, 16.0 * unit, true);
}

bool GmStepMng::FadeRunning() const {
    return engine::Tween::IsTweening(Owner());
}

void GmStepMng::Update() {
    const double unit = Music::MusicTimeUnit();
    if (GmMng::isPlaying) {
        if (dispFlag && !CoverColor.empty()) {
            if (engine::Object* cover = Cover.Get()) {
                const int32_t beat = Music::Just().Beat;
                const std::size_t index =
                    beat >= 0 ? static_cast<std::size_t>(beat) % CoverColor.size() : 0;
                if (auto* sprite = cover->GetComponent<engine::Sprite>()) {
                    // The beat sets the hue; the alpha stays with the step's fades.
                    const engine::Color c = CoverColor[index];
                    sprite->color = {c.r, c.g, c.b, sprite->color.a};
                }
            }
        }
        if (!NextSteps.empty()) {
            engine::Object* first = NextSteps.front().Get();
            GmStepMng* firstStep = first != nullptr ? first->GetComponent<GmStepMng>() : nullptr;
            if (firstStep != nullptr && !firstStep->dispFlag &&
                firstStep->No == GmMng::stepCnt + kRevealAhead) {
                for (const auto& next : NextSteps) {
                    if (engine::Object* obj = next.Get()) {
                        obj->SetActive(true);
                        // A step inside a lane that is hidden shows when the
                        // lane does; it counts as revealed all the same.
                        if (GmStepMng* step = obj->GetComponent<GmStepMng>()) {
                            step->dispFlag = true;
                        }
                    }
                }
            }
        }
        if (!treadFlag && GmMng::stepCnt > No + 2) {
            treadFlag = true;
            engine::Tween::FadeTo(Owner(), 0.0f, 8.0 * unit, true)
                .OnComplete(Owner(), "DisableEnd");
        }
    }
    if (GmMng::cleared && !FadeRunning()) {
        engine::Tween::FadeTo(Owner(), 0.0f, 8.0 * unit, true)
            .Delay(4.0 * unit)
            .OnComplete(Owner(), "DisableEnd");
    }
}

void GmStepMng::DispRenderer() {
    for (const auto& child : Childs) {
        if (engine::Sprite* sprite = child.Get()) {
            sprite->color = engine::Color::White();
        }
    }
}

void GmStepMng::StoneGetCtr() {
    if (engine::Sprite* stone = Stone.Get()) {
        stone->SetEnabled(false);
    }
    if (CmnMng::SoundFlag) {
        SoundMng::PlayEffect(SoundMng::gameStone);
    }
    const std::string key(Key::recStoneCnt);
    const int count = engine::Settings::GetInt(key, 0) + 1;
    engine::Settings::SetInt(key, count);
    DataMng::DispStoneCounter();
}

void GmStepMng::DisableEnd() {
    Owner()->SetActive(false);
}

void GmStepMng::ShowSign(int label, bool mirrored) {
    engine::Object* board = Board.Get();
    engine::Object* text = BoardText.Get();
    if (board == nullptr) {
        return;
    }
    if (text != nullptr && label >= 0 && label < static_cast<int>(BoardTextSp.size())) {
        if (auto* sprite = text->GetComponent<engine::Sprite>()) {
            sprite->image = BoardTextSp[static_cast<std::size_t>(label)];
        }
    }
    board->SetActive(true);
    if (mirrored) {
        board->SetLocalScale({-1.0f, 1.0f});
        if (text != nullptr) {
            text->SetLocalScale({-1.0f, 1.0f});
        }
    }
}

void GmStepMng::SetStone(bool carries) {
    stoneFlag = carries;
    if (engine::Sprite* stone = Stone.Get()) {
        stone->SetEnabled(carries);
    }
}
