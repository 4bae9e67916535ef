/*
 * Turns pointer events on a named object into menu actions. A press sets clickFlag and lights the
 * button, leaving and re-entering switch the light while clickFlag holds, and a release over an
 * object of the same name runs Act. CmnMng::processFlag, shared with other code, blocks presses
 * and actions while set. An object named "TapPoint" skips the button handling and passes its press
 * straight to GmMng.
 */
#include "play/GmMenu.h"

#include "frontend/SoundMng.h"
#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/system/log.h"
#include "play/GmMng.h"
#include "services/CmnMng.h"

GmMenu::SceneSwitch GmMenu::toOtherScene;

bool GmMenu::IsTapPoint() const {
    return Owner()->Name() == "TapPoint";
}

void GmMenu::SetHighlight(bool shown) {
    if (auto* sprite = GetComponent<engine::Sprite>()) {
        sprite->SetEnabled(shown);
    }
}

void GmMenu::OnPointerDown() {
    // Play taps act on the press itself, without waiting for the release or checking processFlag.
    if (IsTapPoint()) {
        if (engine::Object* parent = ParentObj.Get()) {
            if (GmMng* gm = parent->GetComponent<GmMng>()) {
                gm->TapCtr();
            }
        }
        return;
    }
    if (clickFlag || CmnMng::processFlag) {
        return;
    }
    clickFlag = true;
    SetHighlight(true);
    if (CmnMng::SoundFlag) {
        SoundMng::PlayEffect(sound[0]);
    }
}

void GmMenu::OnPointerExit() {
    if (!IsTapPoint() && clickFlag && !CmnMng::processFlag) {
        SetHighlight(false);
    }
}

void GmMenu::OnPointerEnter() {
    if (!IsTapPoint() && clickFlag && !CmnMng::processFlag) {
        SetHighlight(true);
    }
}

void GmMenu::OnPointerUp() {
    const engine::Vec2 point = engine::Pointer::WorldPosition();
    // The release point and the area under it are stored before any early return, so they are
    // updated even when no action follows.
    CmnMng::tapPoint = {point.x, point.y, 0.0f};
    engine::TouchArea* under = engine::Physics::OverlapPoint(point);
    CmnMng::collider2d = under;
    // Done ahead of the processFlag test, so a button doesn't stay lit when processing starts in
    // the middle of a press.
    if (!IsTapPoint()) {
        clickFlag = false;
        SetHighlight(false);
    }
    // Sliding off before letting go cancels the action, as the area found then has another name or
    // is null.
    if (CmnMng::processFlag || under == nullptr || under->Owner()->Name() != Owner()->Name()) {
        return;
    }
    if (CmnMng::SoundFlag) {
        SoundMng::PlayEffect(sound[1]);
    }
    Act(Owner()->Name());
}

void GmMenu::Act(const std::string& name) {
    if (name == "TopBtn" || name == "RetryBtn") {
        const std::string target = name == "TopBtn" ? "setStartScene" : "setGameScene";
        if (!toOtherScene.Empty()) {
            toOtherScene.Call(InstObj[0].Get(), ParentObj.Get(), target);
        } else {
            engine::LogWarning("Failed: no scene switch for " + name);
        }
        if (engine::Object* hidden = InstObj[1].Get()) {
            hidden->SetActive(false);
        }
    } else if (name == "ShareBtn") {
        ShareCtr();
    }
    // "ReplayObj" (and "BackBtn", which belongs to the title) only give the
    // common feedback here.
}

void GmMenu::ShareCtr() {
    if (engine::Object* parent = ParentObj.Get()) {
        if (GmMng* gm = parent->GetComponent<GmMng>()) {
            gm->Share();
        }
    }
}
