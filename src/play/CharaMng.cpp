/*
 * Touching an object whose name contains "Step" marks the contact, runs the stone and lane
 * handling if the object has that component, and adds one to the shared count either way.
 */
#include "play/CharaMng.h"

#include "platform/engine/object.h"
#include "platform/engine/touch_area.h"
#include "play/GmMng.h"
#include "play/GmStepMng.h"

void CharaMng::Start() {
    triggerFlag = true;
}

void CharaMng::OnTriggerEnter(engine::TouchArea& other) {
    engine::Object* object = other.Owner();
    if (object->Name().find("Step") == std::string::npos) {
        return;
    }
    triggerFlag = true;
    if (GmStepMng* step = object->GetComponent<GmStepMng>()) {
        if (step->stoneFlag) {
            step->StoneGetCtr();
        }
        if (step->changeFlag) {
            GmMng::stgLv = step->Lv;
        }
    }
    GmMng::stepScr += 1;
}
