// GTK and GLib as the web engine needs them inside a game that has its own
// main loop: GTK is started once, on the main thread, and only when a display
// is there; GLib's default main context is not run by a loop of its own but
// pumped once per frame (a FrameService), and what the engine reports is
// handed to the game after that pump, outside any GTK signal, so that a game
// callback may destroy the very view that reported.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

class GtkRuntime {
  public:
    // True when an X display is there (DISPLAY set and, for a local one, its
    // socket present). Cheap: nothing is opened.
    static bool DisplayAvailable();

    // Starts GTK on its X11 backend the first time (the native views are
    // placed in root-window coordinates, which only X11 offers). False, with
    // `error` set, when there is no display.
    static bool Start(std::string* error);
    static bool Started();

    // The per-frame pump is registered while at least one user holds it.
    static void AcquirePump();
    static void ReleasePump();

    // Runs what GLib has ready (bounded, never blocking), then the queued
    // deliveries. The frame service calls this; tests without a scene may too.
    static void Pump();

    // Blocks until GLib has something to do or `ms` milliseconds pass,
    // dispatching at most one source; what it reports is still delivered by
    // the next pump. For loops that wait on the engine without a display's
    // frame pacing (tests and benchmarks on the headless host).
    static void WaitForEvents(int ms);

    // Queues `fn` to run after the current pump, if `alive` is still set.
    static void Deliver(std::weak_ptr<bool> alive, std::function<void()> fn);

    // A desktop view took the keyboard for its page (a press in it). The host
    // asks on a press in the game window: true once per taking, and the host
    // then focuses its window again.
    static void NoteKeyboardTaken();
    static bool KeyboardTakenBack();

    // Something that wants a call after every pump (a desktop view following
    // the game window). Remove before it dies.
    class Follower {
      public:
        virtual ~Follower() = default;
        virtual void Follow() = 0;
    };
    static void AddFollower(Follower* follower);
    static void RemoveFollower(Follower* follower);
};

}  // namespace engine
