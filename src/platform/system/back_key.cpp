#include "platform/system/back_key.h"

#include "platform/system/frame_service.h"

namespace engine {

namespace {

// Moves a reported press into the frame that follows it, and out again after.
class BackKeyService final : public FrameService {
  public:
    BackKeyService() {
        // Builds the service list before this object, so the list outlives it.
        UnregisterFrameService(this);
        RegisterFrameService(this);
    }
    ~BackKeyService() override { UnregisterFrameService(this); }

    void BeginFrame(double /*dt*/) override {
        down = pending;
        pending = false;
    }

    bool pending = false;
    bool down = false;
};

BackKeyService& Service() {
    static BackKeyService service;
    return service;
}

}  // namespace

bool BackKey::DownThisFrame() {
    return Service().down;
}

void BackKey::Press() {
    Service().pending = true;
}

}  // namespace engine
