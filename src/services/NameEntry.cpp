#include "services/NameEntry.h"

#include <cmath>

#include "platform/engine/object.h"
#include "platform/engine/text_input.h"
#include "platform/engine/touch_area.h"
#include "platform/services/clipboard.h"
#include "platform/services/game_services.h"
#include "platform/system/back_key.h"
#include "platform/system/game_time.h"
#include "platform/system/log.h"
#include "services/RankingMng.h"
#include "services/board_text.h"
#include "services/board_ui.h"

using board_ui::Pick;
using engine::Color;
using engine::Object;
using engine::TextAlign;

namespace {

engine::Handle<NameEntry> entry;
// The frame in which Escape or the back key closed the entry (0: none yet).
std::uint64_t backKeyFrame = 0;

// Layout in world units from the frame's centre (art/board/name_frame.svg,
// 560 x 440 px with its title band on the top 90 px).
constexpr float kFrameY = 0.6f;
constexpr float kTitleY = 1.72f;
constexpr float kFieldY = 0.75f;
constexpr float kCountY = 0.22f;
constexpr float kMessageY = -0.2f;
constexpr float kButtonY = -1.15f;
// The field's room for the name: 440 px at 30 px type.
constexpr float kFieldRoomPx = 440.0f;
constexpr int kFieldFont = 30;

const Color kWarn{0.85f, 0.25f, 0.15f, 1.0f};
const Color kQuiet{0.35f, 0.37f, 0.45f, 1.0f};

void SetText(const engine::Handle<engine::Label>& label, const std::string& text) {
    if (engine::Label* l = label.Get()) {
        l->text = text;
    }
}

}  // namespace

NameEntry* NameEntry::Current() {
    NameEntry* e = entry.Get();
    return e != nullptr && e->Owner()->ActiveSelf() ? e : nullptr;
}

NameEntry* NameEntry::Open() {
    NameEntry* e = entry.Get();
    if (e == nullptr) {
        e = Build();
    }
    e->Owner()->SetActive(true);
    e->text_ = RankingMng::PlayerName();
    e->sending_ = false;
    e->caretTime_ = 0.0;
    ++e->request_;
    engine::TextInput::Start();
    SetText(e->title_, Pick("ランキングでの名前", "Your name on the leaderboards"));
    SetText(e->okText_, "OK");
    SetText(e->cancelText_, Pick("キャンセル", "Cancel"));
    e->SetMessage(Pick("20文字まで入力できます", "Up to 20 characters"), false);
    e->ShowText();
    return e;
}

NameEntry* NameEntry::Build() {
    Object* root = Object::Create("NameEntryScreen");
    root->SetLocalPosition({0.0f, 0.0f, kDepth});
    auto* self = root->AddComponent<NameEntry>();
    entry = self;

    Object* back = board_ui::SpriteObject("NameBack", root, {0, 0, 0}, "ui/white", 220,
                                          Color{0.07f, 0.07f, 0.12f, 0.6f});
    back->SetLocalScale({50.0f, 100.0f});
    back->AddComponent<engine::BoxArea>()->size = {1.0f, 1.0f};

    Object* frame =
        board_ui::SpriteObject("NameFrame", root, {0, kFrameY, 0}, "board/name_frame", 221);
    self->title_ = board_ui::AddLabel(frame, "NameTitle", {0, kTitleY, 0}, 30, {500, 60}, 230);
    board_ui::SpriteObject("NameField", frame, {0, kFieldY, 0}, "board/field", 222);
    // Left-aligned in a box a little wider than the room, so that the text
    // starts 0.2 inside the field's left edge (-2.4).
    self->field_ = board_ui::AddLabel(frame, "NameFieldText", {0.15f, kFieldY, 0}, kFieldFont,
                                      {kFieldRoomPx + 30.0f, 60}, 230, TextAlign::MiddleLeft);
    self->count_ = board_ui::AddLabel(frame, "NameCount", {1.7f, kCountY, 0}, 20, {120, 30}, 230,
                                      TextAlign::MiddleRight, kQuiet);
    self->message_ = board_ui::AddLabel(frame, "NameMessage", {0, kMessageY, 0}, 22, {500, 60}, 230,
                                        TextAlign::MiddleCenter, kQuiet);
    engine::Label* ok = nullptr;
    board_ui::MakeButton(
        "NameOkBtn", frame, {-1.2f, kButtonY, 0}, "board/btn_ok", {2.0f, 0.66f}, 224,
        [self] { self->Submit(); }, &ok, 28);
    self->okText_ = ok;
    engine::Label* cancel = nullptr;
    board_ui::MakeButton(
        "NameCancelBtn", frame, {1.2f, kButtonY, 0}, "board/btn_cancel", {2.0f, 0.66f}, 224,
        [self] { self->Close(); }, &cancel, 28);
    self->cancelText_ = cancel;
    return self;
}

std::string NameEntry::Message() const {
    const engine::Label* label = message_.Get();
    return label ? label->text : "";
}

void NameEntry::SetMessage(const std::string& message, bool problem) {
    if (engine::Label* label = message_.Get()) {
        label->text = message;
        label->color = problem ? kWarn : kQuiet;
    }
}

void NameEntry::ShowText() {
    // The caret blinks at the end of the text; the field shows the end of a
    // name too long for it.
    const bool caret = std::fmod(caretTime_, 1.0) < 0.5 && !sending_;
    std::string shown = text_;
    const float room = kFieldRoomPx / kFieldFont;
    while (board_text::TextWidth(shown) > room && !shown.empty()) {
        shown = shown.substr(1);
        while (!shown.empty() && (static_cast<unsigned char>(shown[0]) & 0xC0) == 0x80) {
            shown = shown.substr(1);
        }
    }
    SetText(field_, shown + (caret ? "|" : " "));
    SetText(count_, std::to_string(board_text::CharacterCount(text_)) + "/" +
                        std::to_string(board_text::kMaxNameCharacters));
}

void NameEntry::Type(const std::string& typed) {
    const std::string printable = board_text::PrintableOnly(typed);
    std::string next = text_ + printable;
    if (board_text::CharacterCount(next) > board_text::kMaxNameCharacters) {
        // Whatever fits of it is kept.
        while (board_text::CharacterCount(next) > board_text::kMaxNameCharacters) {
            next = board_text::DropLastCharacter(next);
        }
        SetMessage(
            board_text::NameProblemMessage(board_text::NameProblem::TooLong, board_ui::Japanese()),
            true);
    } else {
        SetMessage("", false);
    }
    text_ = next;
}

void NameEntry::Submit() {
    if (sending_) {
        return;
    }
    const board_text::NameProblem problem = board_text::CheckName(text_);
    if (problem != board_text::NameProblem::None) {
        SetMessage(board_text::NameProblemMessage(problem, board_ui::Japanese()), true);
        return;
    }
    if (text_ == RankingMng::PlayerName()) {
        Close();
        return;
    }
    sending_ = true;
    SetMessage(Pick("名前を変更しています…", "Changing the name…"), false);
    ShowText();
    const std::uint64_t request = ++request_;
    const std::string wanted = text_;
    engine::Handle<NameEntry> self(this);
    engine::GameServices::Active().RenamePlayer(wanted, [self, request, wanted](bool ok) {
        NameEntry* e = self.Get();
        if (ok) {
            engine::Log("Leaderboard name changed to " + RankingMng::PlayerName());
            RankingMng::nameChanged.Call(RankingMng::PlayerName());
        } else {
            engine::LogWarning("Failed: the leaderboard name was not changed");
        }
        if (e == nullptr || e->request_ != request) {
            return;
        }
        e->sending_ = false;
        if (ok) {
            e->Close();
        } else {
            e->SetMessage(Pick("名前を変更できませんでした。\n通信を確認してもう一度お試しください",
                               "The name could not be changed.\nCheck the network and try again."),
                          true);
            e->ShowText();
        }
    });
}

bool NameEntry::HoldsBackKey() {
    return IsOpen() || (backKeyFrame != 0 && backKeyFrame == engine::Time::FrameCount());
}

void NameEntry::Close() {
    ++request_;
    sending_ = false;
    engine::TextInput::Stop();
    Owner()->SetActive(false);
}

void NameEntry::OnDisable() {
    engine::TextInput::Stop();
}

void NameEntry::Update() {
    caretTime_ += engine::Time::DeltaTime();
    engine::TextInputEvent event;
    while (engine::TextInput::Poll(event)) {
        if (sending_) {
            continue;
        }
        switch (event.kind) {
            case engine::TextInputEvent::Kind::Text:
                Type(event.text);
                break;
            case engine::TextInputEvent::Kind::Paste:
                Type(engine::Clipboard::Active().GetText());
                break;
            case engine::TextInputEvent::Kind::Backspace:
                text_ = board_text::DropLastCharacter(text_);
                SetMessage("", false);
                break;
            case engine::TextInputEvent::Kind::Submit:
                Submit();
                break;
            case engine::TextInputEvent::Kind::Cancel:
                backKeyFrame = engine::Time::FrameCount();
                Close();
                return;
        }
    }
    if (engine::BackKey::DownThisFrame() && !sending_) {
        backKeyFrame = engine::Time::FrameCount();
        Close();
        return;
    }
    ShowText();
}
