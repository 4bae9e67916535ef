#include "platform/services/advertising_id.h"

#include <cstdio>
#include <random>

#include "platform/services/tracking_authorization.h"
#include "platform/system/main_thread_queue.h"
#include "platform/system/settings.h"

namespace engine {

namespace {

std::unique_ptr<AdvertisingId>& Slot() {
    static std::unique_ptr<AdvertisingId> service;
    return service;
}

std::string NewIdentifier() {
    std::random_device device;
    std::uniform_int_distribution<int> byte(0, 255);
    unsigned char b[16];
    for (unsigned char& x : b) {
        x = static_cast<unsigned char>(byte(device));
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

}  // namespace

AdvertisingId& AdvertisingId::Active() {
    if (!Slot()) {
        Slot() = std::make_unique<DesktopAdvertisingId>();
    }
    return *Slot();
}

void AdvertisingId::SetActive(std::unique_ptr<AdvertisingId> service) {
    Slot() = std::move(service);
}

void DesktopAdvertisingId::Request(Answer done) {
    MainThreadQueue::Instance().Post([done = std::move(done)] {
        const bool enabled = TrackingAuthorization::Active().Status() == TrackingStatus::Authorized;
        if (!enabled) {
            done(kZeroId, false, "");
            return;
        }
        std::string id = Settings::GetString(kStoredKey);
        if (id.empty()) {
            id = NewIdentifier();
            Settings::SetString(kStoredKey, id);
        }
        done(id, true, "");
    });
}

}  // namespace engine
