// A button of the launcher's alerts. A press shows it darker; a release over
// the same button hands its type word to Marlo::ButtonControl. Keys reach it
// through the keyboard focus like any other button.
#pragma once

#include <string>

#include "platform/engine/component.h"

class LauncherButton : public engine::Component {
  public:
    std::string type;  // "Retry", "Twitter", "Store", "Check", "Close", "Allow", ...

    void OnPointerDown() override;
    void OnPointerUp() override;
    void OnPointerExit() override;
    void OnPointerEnter() override;

  private:
    void Tint(float g);
    bool pressed_ = false;
};
