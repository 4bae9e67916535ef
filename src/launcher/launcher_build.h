// The launcher's part of the scene, assembled in code the way it is authored:
// the object that carries Marlo (it survives scene switches), and the overlay
// layer over the scene switch's cover with its full-screen touch area, the
// dark sheet behind the alerts, the five alert panels with their labels and
// buttons, and the web page panel's object under them.
//
//   Marlo* marlo = launcher::BuildLauncher();   // before the common objects:
//   frontend::BuildCommonObjects(marlo->Owner());  // UiMng starts the chain
#pragma once

#include "platform/engine/object.h"

class Marlo;

namespace launcher {

// The overlay's UI layer: above the cover (3), alerts at orders 500..549.
constexpr int kSortingLayer = 4;
constexpr int kSheetOrder = 500;
constexpr int kFrameOrder = 510;
constexpr int kBoxOrder = 512;
constexpr int kButtonOrder = 515;
constexpr int kTextOrder = 520;

// Builds everything, live: Marlo is enabled with the overlay up and no alert
// showing; the chain starts when UiMng calls it.
Marlo* BuildLauncher();

}  // namespace launcher
