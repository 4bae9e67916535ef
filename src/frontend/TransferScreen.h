// The transfer screen's part of the scene: the root "TransferScene" with its
// TransferMng, the panel with its texts, the ID field and the five buttons,
// built hidden in front of the title (drawing orders 250-299 on the title's
// layer). Building it also subscribes the title's and the settings panel's
// transfer buttons and the back key to it. Needs the common objects (and,
// for the restart after a download, the scene switch and the title) built
// first.
#pragma once

#include <string_view>

#include "platform/engine/game_screen.h"
#include "platform/engine/hook_list.h"

class LoadMng;

namespace frontend {

class TransferScreen : public engine::GameScreen {
  public:
    // In front of the title and its panel frame for the pointer.
    static constexpr float kDepth = -12.0f;

    // `cover`: the scene switch that restarts the title after a download (the
    // switch's class-wide instance when null).
    explicit TransferScreen(LoadMng* cover = nullptr) : cover_(cover) {}
    TransferScreen(const TransferScreen&) = delete;
    TransferScreen& operator=(const TransferScreen&) = delete;
    ~TransferScreen() override;

    std::string_view Name() const override { return "TransferScene"; }
    void Build() override;

  private:
    LoadMng* cover_;
    engine::HookList<engine::Object*>::Id titleHook_ = 0;
    engine::HookList<engine::Object*>::Id settingsHook_ = 0;
    engine::HookList<bool&>::Id backKeyHook_ = 0;
};

}  // namespace frontend
