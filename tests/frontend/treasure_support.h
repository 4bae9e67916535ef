// Shared by the treasure panel's tests: the common objects on the headless
// host, a small stand-in for the title's panel frame with the dressing
// panel's manager and item buttons, the treasure template built under it, and
// the dressing panel's way of opening a treasure panel (clone the template,
// give it its managers, hide the treasure button, set the busy flag).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "data/unlock_list.h"
#include "frontend/CommonObjects.h"
#include "frontend/ModalMenu.h"
#include "frontend/ModalMng.h"
#include "frontend/TreasureMng.h"
#include "frontend/UiMng.h"
#include "frontend/title_panels.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "platform/headless/headless_host.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/random.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"
#include "support/headless_scene.h"

namespace treasure_test {

namespace fs = std::filesystem;
using engine::Object;

// Which items are unlocked, by kind (body, eye, parts).
struct Unlocks {
    std::vector<bool> body = std::vector<bool>(DataMng::BodyCnt, false);
    std::vector<bool> eye = std::vector<bool>(DataMng::EyeCnt, false);
    std::vector<bool> parts = std::vector<bool>(DataMng::PartsCnt, false);

    // A new game: the first item of each kind.
    static Unlocks FirstRun() {
        Unlocks u;
        u.body[0] = u.eye[0] = u.parts[0] = true;
        return u;
    }
    static Unlocks AllBut(int kind, int item) {
        Unlocks u;
        u.body.assign(u.body.size(), true);
        u.eye.assign(u.eye.size(), true);
        u.parts.assign(u.parts.size(), true);
        u.List(kind)[static_cast<std::size_t>(item)] = false;
        return u;
    }
    std::vector<bool>& List(int kind) { return kind == 0 ? body : kind == 1 ? eye : parts; }
    const std::vector<bool>& List(int kind) const {
        return kind == 0 ? body : kind == 1 ? eye : parts;
    }
    int Open() const {
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            for (bool b : List(k)) {
                n += b ? 1 : 0;
            }
        }
        return n;
    }
    // As stored now.
    static Unlocks Stored() {
        Unlocks u;
        u.body = UnlockList::Decode(engine::Settings::GetString(std::string(Key::setCharaBodyOpen)),
                                    DataMng::BodyCnt);
        u.eye = UnlockList::Decode(engine::Settings::GetString(std::string(Key::setCharaEyeOpen)),
                                   DataMng::EyeCnt);
        u.parts = UnlockList::Decode(
            engine::Settings::GetString(std::string(Key::setCharaPartsOpen)), DataMng::PartsCnt);
        return u;
    }
    void Store() const {
        engine::Settings::SetString(std::string(Key::setCharaBodyOpen), UnlockList::Encode(body));
        engine::Settings::SetString(std::string(Key::setCharaEyeOpen), UnlockList::Encode(eye));
        engine::Settings::SetString(std::string(Key::setCharaPartsOpen), UnlockList::Encode(parts));
    }
};

// The items unlocked in `after` and not in `before`, as (kind, item).
inline std::vector<TreasureMng::Prize> NewlyUnlocked(const Unlocks& before, const Unlocks& after) {
    std::vector<TreasureMng::Prize> won;
    for (int k = 0; k < 3; ++k) {
        for (std::size_t i = 0; i < before.List(k).size(); ++i) {
            if (!before.List(k)[i] && after.List(k)[i]) {
                won.push_back({k, static_cast<int>(i)});
            }
        }
    }
    return won;
}

inline int StoredStones() {
    return engine::Settings::GetInt(std::string(Key::recStoneCnt));
}

class TreasureFixture : public tarnhill_test::HeadlessScene {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("treasure"));
        engine::Random::Seed(12);
        CmnMng::processFlag = false;
        TreasureMng::OriginBtn.Reset();
    }

    void TearDown() override {
        host_.reset();
        CmnMng::processFlag = false;
        CloseDataFolder();
    }

    // The scene with `stones` stored and `unlocks` as the unlock lists, in
    // `language`; its first frame has run.
    void Build(int stones, const Unlocks& unlocks, const std::string& language = "Japanese",
               engine::HeadlessHost::Options options = Quiet()) {
        engine::Settings::SetInt(std::string(Key::recStoneCnt), stones);
        engine::Settings::SetString(std::string(Key::setLanguage), language);
        engine::Settings::SetString(std::string(Key::setSoundFlag), "True");
        unlocks.Store();
        host_ = std::make_unique<engine::HeadlessHost>(options);
        UiMng::startLauncher.Clear();
        common_ = frontend::BuildCommonObjects();
        CmnMng::Lang = language;
        CmnMng::SoundFlag = true;

        Object* title = Object::Create("StartScene");
        frame_ = Object::Create("ModalObj", title);
        frame_->SetLocalPosition({0.0f, -0.3f, 0.0f});
        frame_->SetActive(false);
        modal_ = frame_->AddComponent<ModalMng>();
        BuildDressingButtons();
        frame_->SetActive(true);
        template_ = frontend::BuildTreasureTemplate(frame_);
        host_->Step();
    }

    static engine::HeadlessHost::Options Quiet() {
        engine::HeadlessHost::Options options;
        options.audio = false;
        options.http = false;
        return options;
    }

    // What the dressing panel's treasure button does on release.
    TreasureMng* Open() {
        CmnMng::processFlag = true;
        Object* panel = engine::Instantiate(*template_, frame_);
        panel_ = panel;
        auto* mng = panel->GetComponent<TreasureMng>();
        mng->modalMng = modal_;
        mng->dataMng = common_.data;
        mng->uiMng = common_.ui;
        TreasureMng::OriginBtn = treasureBtn_;
        treasureBtn_->SetActive(false);
        panel->SetActive(true);
        return mng;
    }

    // Opens a panel and waits until its boxes can be bought.
    TreasureMng* OpenAndWait() {
        TreasureMng* mng = Open();
        EXPECT_TRUE(
            StepUntil([mng] { return mng->State() == TreasureMng::Phase::Turning; }, 60 * 2));
        return mng;
    }

    // Closes the panel and waits until it is gone.
    void CloseAndWait(TreasureMng* mng) {
        mng->CloseCtr();
        EXPECT_TRUE(StepUntil([this] { return !panel_; }, 60 * 2));
    }

    static ModalMenu* Box(TreasureMng* mng, std::size_t i) {
        return mng->Btns[i]->GetComponent<ModalMenu>();
    }
    static bool Covered(TreasureMng* mng, std::size_t i) {
        return Box(mng, i)->InstObj[3]->ActiveSelf();
    }
    static bool Touchable(Object* button) {
        return button->GetComponent<engine::TouchArea>()->Enabled();
    }

    frontend::CommonObjects common_;
    Object* frame_ = nullptr;
    ModalMng* modal_ = nullptr;
    Object* template_ = nullptr;
    Object* treasureBtn_ = nullptr;
    engine::Handle<Object> panel_;

  private:
    // The dressing panel's item buttons and palette unlock, as the treasure
    // panel refreshes them, and its treasure button.
    void BuildDressingButtons() {
        Object* dressing = Object::Create("CharaModal", frame_);
        auto button = [&](const std::string& name) {
            Object* b = Object::Create(name, dressing);
            b->AddComponent<engine::Sprite>();
            b->AddComponent<engine::BoxArea>();
            auto* menu = b->AddComponent<ModalMenu>();
            menu->ParentObj = frame_;
            menu->InstObj.emplace_back(common_.ui->Owner());
            for (int i = 1; i <= 2; ++i) {
                Object* part = Object::Create("Inst" + std::to_string(i), b);
                part->AddComponent<engine::Sprite>();
                menu->InstObj.emplace_back(part);
            }
            return b;
        };
        for (int i = 0; i < DataMng::BodyCnt; ++i) {
            modal_->Bodys.emplace_back(button("Body" + std::to_string(i)));
        }
        for (int i = 0; i < DataMng::EyeCnt; ++i) {
            modal_->Eyes.emplace_back(button("Eye" + std::to_string(i)));
        }
        for (int i = 0; i < DataMng::PartsCnt; ++i) {
            modal_->Parts.emplace_back(button("Parts" + std::to_string(i)));
        }
        modal_->CharaBtns = {&modal_->Bodys, &modal_->Eyes, &modal_->Parts};
        modal_->UnlockBtn = button("ColorUnlockBtn");
        treasureBtn_ = Object::Create("TreasureBtn", dressing);
        treasureBtn_->SetLocalPosition({2.0f, -3.0f, 0.0f});
        treasureBtn_->AddComponent<engine::BoxArea>();
        modal_->TreasureBtn = treasureBtn_;
    }
};

}  // namespace treasure_test
