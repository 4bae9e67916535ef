// The point client's part of the scene, assembled in code the way it is
// authored: the object that carries PlumoSDK (it survives scene switches)
// with its own full-screen layer, and under it, all hidden at first, the
// mission panel opened by the title's point button, the sign-in invitation,
// and the portal's sliding body (top bar with back and close, the web area,
// the bottom menu).
//
//   PlumoSDK* sdk = points::BuildPointClient(title.Start());
#pragma once

#include <array>

class PlumoSDK;
class StartMng;

namespace points {

// The layer sorts above the title and the scene switch's cover (3), under
// the launcher's overlay (4) at start-up.
constexpr int kSortingLayer = 4;
// Drawing orders inside the layer, below the launcher's alerts (500 on).
constexpr int kPanelOrder = 100;
constexpr int kInfoOrder = 200;
constexpr int kPortalOrder = 300;

// The pages of the portal's bottom menu, with their captions.
struct MenuPage {
    const char* page;
    const char* caption;
};
constexpr std::array<MenuPage, 4> kMenuPages = {{
    {"mission", "ミッション"},
    {"point", "ポイント"},
    {"apps", "アプリ"},
    {"account", "アカウント"},
}};

// Object names scripts and tests find the buttons by.
constexpr const char* kCloseButton = "PlumoCloseBtn";
constexpr const char* kBackButton = "PlumoBackBtn";
constexpr const char* kPanelVideoButton = "PlumoVideoBtn";
constexpr const char* kPanelLinkButton = "PlumoLinkBtn";
constexpr const char* kPanelCloseButton = "PlumoPanelCloseBtn";
constexpr const char* kInfoLoginButton = "PlumoInfoLoginBtn";
constexpr const char* kInfoToggle = "PlumoInfoToggle";
constexpr const char* kInfoCloseButton = "PlumoInfoCloseBtn";

PlumoSDK* BuildPointClient(StartMng* start);

}  // namespace points
