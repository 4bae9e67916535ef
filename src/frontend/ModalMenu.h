// A button inside the title's panels or the treasure panel's boxes. A press
// shows the pressed look with the press sound; the action runs on release by
// the button's name, only when the touch area under the release point is the
// button's own and nothing is busy.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/audio_source.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/object.h"

class ModalMenu : public engine::Component {
  public:
    // --- set in the scene
    int no = 0;  // a treasure box: 0 closed, 1 opened
    engine::Handle<engine::Object> ParentObj;
    std::vector<engine::Handle<engine::Object>> InstObj;
    std::vector<engine::Handle<engine::AudioSource>> sound;  // [0] press, [1] release

    // The settings' transfer button shows the transfer screen (its InstObj[1])
    // and calls this with it; the transfer screen's subsystem subscribes, and
    // until it exists the button shows nothing more.
    static engine::HookList<engine::Object* /*screen*/> transferOpen;
    // The store page's application id: the launcher's Marlo.AppID once the
    // launcher knows it; empty means the configured application identifier.
    static std::string storeAppId;

    // Grey levels of the item buttons: worn (or held) and not worn.
    static constexpr float kBright = 1.0f;
    static constexpr float kDim = 0.6f;
    static constexpr float kUnsupported = 0.4f;

    ModalMenu() = default;
    ModalMenu(const ModalMenu&) = default;

    void OnEnable() override;
    void OnPointerDown() override;
    void OnPointerUp() override;
    void OnPointerExit() override;
    void OnPointerEnter() override;

    // An item button's look from the unlock lists and the stored choice.
    void CharaBtnSet();
    // The palette unlock's cover, shown while the stones do not suffice.
    void ColorBtnSet();

    // The support mail's subject: "Tarnhill_Android_" + the application version.
    static std::string SupportMailSubject();
    // The store page of the game: StorePageURL followed by the application id.
    static std::string StorePageAddress();

    // Sets the colour of every sprite and label of `object` and its
    // descendants to grey level `g`, keeping their alpha.
    static void Tint(engine::Object* object, float g);

  private:
    bool IsItemButton() const;
    void ShowPressed(bool shown);
    void Act(const std::string& name);
    void ChooseItem(const char* key, engine::Handle<engine::Object>& worn);

    int No = 0;
    bool clickFlag = false;
};
