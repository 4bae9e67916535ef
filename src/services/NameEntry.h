// The entry where the player changes the name the leaderboards list them
// under: the current name in a field, typing on the desktop's keyboard (the
// engine's text input), Backspace, OK and Cancel (Enter and Escape do the
// same). The name is checked as the board server checks it before it is
// sent, with a message saying what is wrong, and renamed through the game
// services; a failed rename is shown and the entry stays open to try again.
//
// It lies over everything else of the title under its own root object
// ("NameEntryScreen"), drawing at orders 220 to 249, and is built into the
// current scene the first time it opens (RankingMng::ShowNameEntry).
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/label.h"

class NameEntry : public engine::Component {
  public:
    // In front of the leaderboard screen for the pointer.
    static constexpr float kDepth = -25.0f;

    static NameEntry* Open();
    static NameEntry* Current();
    static bool IsOpen() { return Current() != nullptr; }
    // Open, or closed by the back key (Escape) in this frame.
    static bool HoldsBackKey();

    // What the field holds now.
    const std::string& Text() const { return text_; }
    // The message line (what is wrong, or that the name is being sent).
    std::string Message() const;
    // True while the server has the rename and has not answered.
    bool Sending() const { return sending_; }

    // The buttons' steps (Enter and Escape too).
    void Submit();
    void Close();

    void Update() override;
    void OnDisable() override;

  private:
    static NameEntry* Build();
    void Type(const std::string& typed);
    void ShowText();
    void SetMessage(const std::string& message, bool problem);

    std::string text_;
    bool sending_ = false;
    std::uint64_t request_ = 0;
    double caretTime_ = 0.0;
    engine::Handle<engine::Label> title_;
    engine::Handle<engine::Label> field_;
    engine::Handle<engine::Label> count_;
    engine::Handle<engine::Label> message_;
    engine::Handle<engine::Label> okText_;
    engine::Handle<engine::Label> cancelText_;
};
