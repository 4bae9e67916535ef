// Platform services that must run once per frame on the main thread (the HTTP
// pump, the headless audio output, ...) plug into the frame loop through this
// interface instead of the loop knowing each of them.
#pragma once

namespace engine {

class FrameService {
  public:
    virtual ~FrameService() = default;

    // Runs at the very start of a frame, after the clock has advanced by `dt`
    // seconds and before the input-events phase, so anything a service
    // completes here (a finished request, mixed audio) is visible to every hook
    // of the same frame.
    virtual void BeginFrame(double dt) { (void)dt; }

    // Runs last in a frame, after deferred destruction.
    virtual void EndFrame() {}
};

// Services are called in the order they were registered. Registering the same
// service twice has no effect; a service must unregister itself before it dies.
// Both calls are safe while the loop is inside a service call: a service added
// then runs from the next frame on, one removed is not called again.
void RegisterFrameService(FrameService* service);
void UnregisterFrameService(FrameService* service);

// Called by the frame loop; exposed for hosts and tests that drive services
// without a scene.
void RunFrameServicesBegin(double dt);
void RunFrameServicesEnd();

}  // namespace engine
