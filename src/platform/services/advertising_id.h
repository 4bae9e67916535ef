// The device's advertising identifier. Phones answer it asynchronously from a
// system service, with whether tracking is allowed; the desktop has no such
// service, so its layer answers on the next frame: the identifier of all zeros
// (what phones give when tracking is not allowed) unless the tracking
// authorization says Authorized, then a random identifier made once and kept
// in the settings store. A test may install its own.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

class AdvertisingId {
  public:
    using Answer =
        std::function<void(const std::string& id, bool trackingEnabled, const std::string& error)>;
    virtual ~AdvertisingId() = default;
    // `done` runs later on the main thread.
    virtual void Request(Answer done) = 0;

    static AdvertisingId& Active();
    static void SetActive(std::unique_ptr<AdvertisingId> service);

    static constexpr const char* kZeroId = "00000000-0000-0000-0000-000000000000";
};

class DesktopAdvertisingId : public AdvertisingId {
  public:
    void Request(Answer done) override;
    // The settings-store key of the kept identifier.
    static constexpr const char* kStoredKey = "platformAdvertisingId";
};

}  // namespace engine
