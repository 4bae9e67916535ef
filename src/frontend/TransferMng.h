// The transfer screen: the player uploads their progress under an ID of their
// own choosing, or downloads it on another device by typing that ID. It opens
// over the title from the title's transfer button and from the settings
// panel's transfer entry, and after a successful download its close button
// rebuilds the title from the new data through the scene switch.
//
// States: choosing (save, load, close) -> entering an upload ID (field,
// confirm, close) or a download ID (field, start, close) -> waiting (the
// caution shows "Loading...", the close button is hidden) -> the result
// (close; the entry again after "overlap" and after a failed download).
//
// The ID field is a real text field on the desktop: what the player types on
// the keyboard or through the input method, Backspace, Ctrl+V (paste), Enter
// (the shown confirm or start button) and Escape (close), with a blinking
// caret; characters other than half-width letters and digits are refused as
// they are typed, and the field takes at most 10 of them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "data/DataMng.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"

class SoundMng;

class TransferMng : public engine::Component, public TransferReceiver {
  public:
    static engine::Handle<TransferMng> mng;

    // --- set in the scene
    engine::Handle<DataMng> dataMng;
    engine::Handle<SoundMng> soundMng;
    engine::Handle<engine::Object> startScene;   // the title root
    engine::Handle<engine::Object> changeCover;  // the object with the scene switch
    engine::Handle<engine::Object> canvas;       // the panel's drawing layer
    engine::Handle<engine::Label> TitleText;
    engine::Handle<engine::Label> DiscriptionText;
    engine::Handle<engine::Label> CautionText;
    engine::Handle<engine::Object> inputField;
    engine::Handle<engine::Label> inputText;
    // [0] save, [1] load (enter a download ID), [2] close, [3] start the
    // download, [4] confirm the upload ID.
    std::vector<engine::Handle<engine::Object>> Btns;
    // Captions of Btns 0 to 2, then those of 3 and 4.
    std::vector<engine::Handle<engine::Label>> BtnText;

    static const std::array<std::string_view, 3> BtnTextJp;
    static const std::array<std::string_view, 3> BtnTextEn;
    // Captions of the start and confirm buttons.
    static const std::array<std::string_view, 2> EntryBtnTextJp;
    static const std::array<std::string_view, 2> EntryBtnTextEn;

    // A download has been written into the settings store since the panel
    // was opened.
    bool LoadedFlag = false;

    enum class State { Choosing, EnteringUploadId, EnteringDownloadId, Waiting, Result };
    State Showing() const { return state_; }
    // What the ID field holds.
    const std::string& TypedId() const { return id_; }
    bool FieldShown() const;
    // The ID field's picture (art/transfer/field), in world units.
    static constexpr engine::Vec2 kFieldSize{4.6f, 0.76f};

    // Shows the panel (the title's and the settings panel's transfer buttons).
    static void Open();
    // The panel, while it is shown.
    static TransferMng* Current();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    // Back to the choice, in the player's language.
    void Reset();

    void OnSaveBtn();
    void OnIdBtn();
    void OnLoadBtn();
    void OnStartBtn();
    void OnCloseBtn();
    // The sub-menu sound, when sounds are on.
    void SoundPlay();

    void SaveEndCtr(bool success, const std::string& error) override;
    void LoadEndCtr(bool success, const std::string& reason) override;

    // The back key (Escape) while the panel is shown: it closes the panel
    // when the close button is there, and is used up either way.
    void BackKey();

  private:
    bool Japanese() const;
    void ShowButton(int index, bool shown);
    void ShowField(bool shown);
    void SetCaution(const std::string& text);
    void HideCaution();
    void SetDescription(const std::string& text);
    void TakeTyping();
    void PlaceInputMethod();
    void ShowTypedId();

    std::string id_;
    State state_ = State::Choosing;
    double caretTime_ = 0.0;
};
