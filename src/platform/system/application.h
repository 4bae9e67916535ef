// Application-level requests that game code makes of whichever host runs it.
#pragma once

namespace engine {

class Application {
  public:
    // Asks the host to quit after the current frame (the Android back key does
    // this). The host runs OnApplicationQuit and tears the scene down.
    static void Quit();
    static bool QuitRequested();
    // For hosts starting a new run and for tests.
    static void ResetQuit();
};

}  // namespace engine
