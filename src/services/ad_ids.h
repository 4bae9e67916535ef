// The ad networks' IDs for the platform the game runs on, from the
// configuration ("FullAd.<Platform>.*", "BasicAd.<Platform>.*",
// "VideoAd.<Platform>.*"; Platform is "Android" or "IPhone"). A device
// presented as an iPhone or iPad uses the iPhone IDs; the desktop stands in for
// the Android build, as it does for the launcher's server.
#pragma once

#include <string>

struct AdIds {
    // The full network: its application ID and one unit ID per kind.
    std::string fullAppId;
    std::string fullBanner;
    std::string fullRectangle;
    std::string fullInterstitial;
    std::string fullVideo;
    // The basic network's location IDs (numeric strings).
    std::string basicBanner;
    std::string basicRectangle;
    std::string basicInterstitial;
    // The video network's placement ID (a numeric string).
    std::string videoPlacement;

    // "Android" or "IPhone": whose IDs this device uses.
    static const char* PlatformKey();
    // Read at each call, so a test or an operator's file set later counts.
    static AdIds Current();
};
