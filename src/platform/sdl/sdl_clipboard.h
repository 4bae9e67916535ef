// The window system's clipboard, through SDL (needs the video subsystem, so
// the desktop host makes it once its window is open).
#pragma once

#include "platform/services/clipboard.h"

namespace engine {

class SdlClipboard : public Clipboard {
  public:
    bool SetText(const std::string& text) override;
    std::string GetText() const override;
};

}  // namespace engine
