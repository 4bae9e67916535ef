/*
 * Shows the figure while its owner's y is at least -scrnHeight - margin, calling SetActive only
 * when that state changes.
 */
#include "play/FigureBelowScreen.h"

#include "frontend/UiMng.h"
#include "platform/engine/object.h"

void FigureBelowScreen::Update() {
    engine::Object* shown = figure.Get();
    if (shown == nullptr || UiMng::scrnHeight <= 0.0f) {
        return;
    }
    const bool onScreen = Owner()->Position().y >= -UiMng::scrnHeight - margin;
    if (shown->ActiveSelf() != onScreen) {
        shown->SetActive(onScreen);
    }
}
