// Shared by the panel tests: the common objects and a stand-in title root
// with the panel frame (a board at the title's place for it), the panels
// built into it, on the headless host with a scratch settings store and data
// folder. Buttons are pressed by their object names, at their world
// positions, through the host's pointer injection.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "frontend/CommonObjects.h"
#include "frontend/ModalMng.h"
#include "frontend/StartMng.h"
#include "frontend/UiMng.h"
#include "frontend/title_panels.h"
#include "platform/engine/assets.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "platform/headless/headless_host.h"
#include "platform/services/external_apps.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/random.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"
#include "support/headless_scene.h"

namespace panel_test {

namespace fs = std::filesystem;

inline fs::path BakedAssets() {
    const char* dir = std::getenv("TARNHILL_BINARY_DIR");
    return fs::path(dir != nullptr ? dir : ".") / "assets";
}

class PanelScene : public tarnhill_test::HeadlessScene {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("panel"));
        engine::Random::Seed(7);
        engine::SystemBrowser::SetActive(nullptr);
        engine::MailComposer::SetActive(nullptr);
        CmnMng::processFlag = false;
    }

    void TearDown() override {
        host_.reset();
        CmnMng::processFlag = false;
        engine::SystemBrowser::SetActive(nullptr);
        engine::MailComposer::SetActive(nullptr);
        CloseDataFolder();
    }

    static void SetKey(std::string_view key, int value) {
        engine::Settings::SetInt(std::string(key), value);
    }
    static void SetKey(std::string_view key, const std::string& value) {
        engine::Settings::SetString(std::string(key), value);
    }
    static int IntKey(std::string_view key) {
        return engine::Settings::GetInt(std::string(key), -1);
    }
    static std::string StringKey(std::string_view key) {
        return engine::Settings::GetString(std::string(key));
    }

    // The scene, in `language`; stored values set before it loads what the
    // game would find on a device that has been played on.
    void Build(const std::string& language = "Japanese",
               const engine::HeadlessHost::Options& options = {}) {
        SetKey(Key::setLanguage, language);
        host_ = std::make_unique<engine::HeadlessHost>(options);
        common_ = frontend::BuildCommonObjects();
        root_ = engine::Object::Create("StartScene");
        frame_ = engine::Object::Create("ModalObj", root_);
        frame_->SetLocalPosition({0.0f, -0.3f, 0.0f});
        // A plain board in the frame's place, a little larger than the inner area.
        engine::Object* board = Sheet("Board", frame_, {1.0f, 0.98f, 0.94f, 1.0f}, 16.0f, 100);
        board->SetLocalScale({frontend::kPanelWidth + 0.2f, frontend::kPanelHeight + 0.2f});
        built_ = frontend::BuildPanels(root_, frame_);
        host_->Step();
    }

    // A plain sheet under `parent`: the white image in `color`, drawn at `order`.
    static engine::Object* Sheet(const std::string& name, engine::Object* parent,
                                 engine::Color color, float pixelsPerUnit, int order) {
        engine::Object* sheet = engine::Object::Create(name, parent);
        auto* sprite = sheet->AddComponent<engine::Sprite>();
        sprite->image.texture = "art/ui/white";
        sprite->image.pixelsPerUnit = pixelsPerUnit;
        sprite->color = color;
        sprite->order = order;
        return sheet;
    }

    ModalMng& Modal() { return *built_.mng; }

    // What the title's opening routine does: the frame and the chosen panel
    // shown, the panel prepared.
    void Open(int no) {
        StartMng::ModalNo = no;
        for (engine::Object* content : built_.contents) {
            if (content != nullptr) {
                content->SetActive(false);
            }
        }
        built_.contents[static_cast<std::size_t>(no)]->SetActive(true);
        Modal().ModalInit();
        host_->Step();
    }

    // The shown object of that name under the title root; a button (an
    // object with a touch area) before anything else of the name, since the
    // dressed figures' parts are named like the parts buttons.
    engine::Object* Find(const std::string& name) const {
        engine::Object* any = nullptr;
        engine::Object* button = FindUnder(root_, name, any);
        return button != nullptr ? button : any;
    }

    // A press and a release on the named object's centre, a frame each.
    void Press(const std::string& name) {
        engine::Object* object = Find(name);
        ASSERT_NE(object, nullptr) << name << " is not shown";
        const engine::Vec3 at = object->Position();
        host_->TapAtWorld({at.x, at.y});
    }

    static engine::Object* FindUnder(engine::Object* object, const std::string& name,
                                     engine::Object*& any) {
        if (object == nullptr || !object->ActiveInHierarchy()) {
            return nullptr;
        }
        if (object->Name() == name) {
            if (object->GetComponent<engine::TouchArea>() != nullptr) {
                return object;
            }
            if (any == nullptr) {
                any = object;
            }
        }
        for (std::size_t i = 0; i < object->ChildCount(); ++i) {
            if (engine::Object* found = FindUnder(object->Child(i), name, any)) {
                return found;
            }
        }
        return nullptr;
    }

    static bool SpriteShown(engine::Object* object) {
        auto* sprite = object != nullptr ? object->GetComponent<engine::Sprite>() : nullptr;
        return sprite != nullptr && sprite->IsActiveAndEnabled();
    }
    static bool TouchEnabled(engine::Object* object) {
        auto* area = object != nullptr ? object->GetComponent<engine::TouchArea>() : nullptr;
        return area != nullptr && area->IsActiveAndEnabled();
    }
    static float Grey(engine::Object* object) {
        auto* sprite = object->GetComponentInChildren<engine::Sprite>(true);
        return sprite != nullptr ? sprite->color.r : -1.0f;
    }

    // Every label shown under `root`, by object path, with its text.
    static std::vector<std::pair<std::string, std::string>> ShownTexts(engine::Object* root) {
        std::vector<engine::Label*> labels;
        root->GetComponentsInChildren<engine::Label>(labels);
        std::vector<std::pair<std::string, std::string>> out;
        for (engine::Label* label : labels) {
            if (label->IsActiveAndEnabled()) {
                out.emplace_back(label->Owner()->Parent()->Name() + "/" + label->Owner()->Name(),
                                 label->text);
            }
        }
        return out;
    }

    // The lines of <data>/opened.jsonl, the browser's and mail composer's record.
    std::vector<std::string> Opened() const {
        std::vector<std::string> lines;
        std::ifstream in(dir_ / "opened.jsonl");
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    frontend::CommonObjects common_;
    engine::Object* root_ = nullptr;
    engine::Object* frame_ = nullptr;
    frontend::PanelsBuilt built_;
};

}  // namespace panel_test
