#include "platform/sdl/sdl_host.h"
#include "platform/system/application.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/draw/sdl_capture.h"
#include "platform/engine/scene.h"
#include "platform/engine/text_input.h"
#include "platform/engine/touch.h"
#include "platform/sdl/sdl_clipboard.h"
#include "platform/sdl/sdl_window_anchor.h"
#include "platform/services/platform_services.h"
#include "platform/system/application.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/log.h"
#include "platform/system/screen.h"
#include "platform/webkit/gtk_runtime.h"
#include "platform/webkit/webkit_view_factory.h"

namespace engine {

SdlHost::SdlHost() = default;

SdlHost::~SdlHost() {
    Close();
}

bool SdlHost::Open(const Options& options) {
    Close();
    // Touches are handled as touches; SDL's made-up mouse events for them would
    // press the pointer twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        LogError(std::string("Error: can't open a window (no display?): ") + SDL_GetError() +
                 "; run under Xvfb, or use --headless");
        return false;
    }
    sdlStarted_ = true;
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        LogError(std::string("Error: can't start PNG loading: ") + IMG_GetError());
    } else {
        imageStarted_ = true;
    }

    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::max(1, options.width), std::max(1, options.height), flags);
    if (window_ == nullptr) {
        LogError(std::string("Error: can't open a window: ") + SDL_GetError());
        Close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, 160);
    vsync_ = options.vsync;
    const Uint32 vsyncFlag = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsyncFlag);
    if (renderer_ == nullptr) {
        // No GPU (a virtual display, a remote session): SDL's software renderer
        // draws the same picture.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        LogError(std::string("Error: can't draw into the window: ") + SDL_GetError());
        Close();
        return false;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    drawer_ = std::make_unique<SdlDrawer>(renderer_);
    UpdateScreenSize();

    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer_, &info);
    Log(std::string("Window: ") + std::to_string(Screen::Width()) + "x" +
        std::to_string(Screen::Height()) + " pixels, " + info.name + " renderer" +
        ((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? ", vsync" : ""));

    if (options.audio) {
        audio_.Open(options.audioOptions);
    }
    PlatformServicesOptions services;
    services.http = options.http;
    services.launchExternalApps = true;
    services.clipboard = std::make_unique<SdlClipboard>();
    anchor_ = std::make_shared<SdlWindowAnchor>(window_, renderer_);
    services.webViews = WebKitViewFactory::ForWindow(anchor_, Files::DataDir());
    services_ = std::make_unique<PlatformServices>(std::move(services));
    // A new run: a quit the game asked of an earlier one is over.
    quitRequested_ = false;
    Application::ResetQuit();
    firstFrame_ = true;
    keys_ = KeyInput();
    // SDL turns the window system's text input on by default; it stays off
    // until a text field of the game asks for it.
    SyncTextInput();
    return true;
}

bool SdlHost::Open(const HostOptions& hostOptions) {
    Options options;
    int width = hostOptions.width;
    int height = hostOptions.height;
    if ((width <= 0 || height <= 0) && Device::ScreenOverridden()) {
        width = Device::ScreenWidth();
        height = Device::ScreenHeight();
    }
    if (width > 0 && height > 0) {
        // A phone's screen is larger than most desktops in pixels: the window
        // keeps the phone's aspect, which is what the layout follows, and
        // shrinks to fit the display.
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            SDL_Rect usable;
            if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
                const double fit = std::min({1.0, static_cast<double>(usable.w) / width,
                                             static_cast<double>(usable.h) / height});
                width = std::max(1, static_cast<int>(width * fit));
                height = std::max(1, static_cast<int>(height * fit));
            }
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        options.width = width;
        options.height = height;
    }
    options.fullscreen = hostOptions.fullscreen;
    options.audio = hostOptions.audio;
    options.http = hostOptions.http;
    if (!Open(options)) {
        return false;
    }
    scene_ = std::make_unique<Scene>();
    scene_->SetRenderer(this);
    return true;
}

Scene& SdlHost::GetScene() {
    return *scene_;
}

void SdlHost::InjectPointer(bool press, Vec2 world) {
    GetScene().Pointer().Queue(press ? PointerInput::Action::Press : PointerInput::Action::Release,
                               world, true);
}

void SdlHost::Quit() {
    quitRequested_ = true;
    if (scene_) {
        scene_->Quit();
    }
}

bool SdlHost::RunFrame() {
    if (!scene_) {
        return false;
    }
    if (!FrameOn(*scene_)) {
        scene_->Quit();
        return false;
    }
    return true;
}

void SdlHost::Close() {
    if (scene_) {
        scene_->Quit();
        scene_.reset();
    }
    services_.reset();
    if (anchor_ != nullptr) {
        // A view someone still holds hides instead of pointing at a window
        // that is gone.
        anchor_->Detach();
        anchor_.reset();
    }
    audio_.Close();
    drawer_.reset();
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (imageStarted_) {
        IMG_Quit();
        imageStarted_ = false;
    }
    if (sdlStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
        sdlStarted_ = false;
        // The last one out also lets SDL release what it set up on the side
        // (its D-Bus connection among them).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
            SDL_Quit();
        }
    }
}

namespace {

bool KeyFromSdl(SDL_Keycode code, Key* out) {
    switch (code) {
        case SDLK_TAB:
            *out = Key::Tab;
            return true;
        case SDLK_LEFT:
            *out = Key::Left;
            return true;
        case SDLK_RIGHT:
            *out = Key::Right;
            return true;
        case SDLK_UP:
            *out = Key::Up;
            return true;
        case SDLK_DOWN:
            *out = Key::Down;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            *out = Key::Enter;
            return true;
        case SDLK_SPACE:
            *out = Key::Space;
            return true;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            *out = Key::Escape;
            return true;
        case SDLK_BACKSPACE:
            *out = Key::Backspace;
            return true;
        default:
            return false;
    }
}

}  // namespace

void SdlHost::UpdateScreenSize() {
    int w = 0;
    int h = 0;
    if (renderer_ != nullptr && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 &&
        h > 0) {
        Screen::SetSize(w, h);
        Device::SetScreenSize(w, h);
    }
}

Vec2 SdlHost::WindowToScreen(float x, float y) const {
    // Window points to drawable pixels (they differ on high-density displays).
    int ww = 1;
    int wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    return {x * Screen::Width() / std::max(1, ww), y * Screen::Height() / std::max(1, wh)};
}

void SdlHost::ToggleFullscreen() {
    if (window_ == nullptr) {
        return;
    }
    SDL_SetWindowFullscreen(window_, IsFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    UpdateScreenSize();
}

bool SdlHost::IsFullscreen() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlHost::HandleEvent(const SDL_Event& event, Scene& scene) {
    PointerInput& pointer = scene.Pointer();
    const Vec2 centre{Screen::Width() * 0.5f, Screen::Height() * 0.5f};
    switch (event.type) {
        case SDL_QUIT:
            quitRequested_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                UpdateScreenSize();
            }
            // The web views follow the window's position and size by reading
            // them every frame; these tell them it may be over them now.
            if (anchor_ != nullptr && (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                                       event.window.event == SDL_WINDOWEVENT_SHOWN ||
                                       event.window.event == SDL_WINDOWEVENT_RESTORED ||
                                       event.window.event == SDL_WINDOWEVENT_EXPOSED)) {
                anchor_->Restacked();
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A web page may have taken the keyboard (its popup window is
            // focused by a press in it); a press in the game takes it back.
            if (window_ != nullptr && GtkRuntime::KeyboardTakenBack()) {
                SDL_SetWindowInputFocus(window_);
            }
            if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT &&
                !mouseHeld_ && fingerId_ < 0 && !keys_.Held()) {
                mouseHeld_ = true;
                keys_.PointerUsed();
                pointer.Queue(PointerInput::Action::Press,
                              WindowToScreen(static_cast<float>(event.button.x),
                                             static_cast<float>(event.button.y)),
                              false);
            }
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID && mouseHeld_) {
                pointer.Queue(PointerInput::Action::Move,
                              WindowToScreen(static_cast<float>(event.motion.x),
                                             static_cast<float>(event.motion.y)),
                              false);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT &&
                mouseHeld_) {
                mouseHeld_ = false;
                pointer.Queue(PointerInput::Action::Release,
                              WindowToScreen(static_cast<float>(event.button.x),
                                             static_cast<float>(event.button.y)),
                              false);
            }
            break;
        case SDL_FINGERDOWN:
            // A phone's game takes one pointer: the first finger down drives it.
            if (fingerId_ < 0 && !mouseHeld_ && !keys_.Held()) {
                fingerId_ = static_cast<long long>(event.tfinger.fingerId);
                keys_.PointerUsed();
                pointer.Queue(
                    PointerInput::Action::Press,
                    {event.tfinger.x * Screen::Width(), event.tfinger.y * Screen::Height()}, false);
            }
            break;
        case SDL_FINGERMOTION:
            if (static_cast<long long>(event.tfinger.fingerId) == fingerId_) {
                pointer.Queue(
                    PointerInput::Action::Move,
                    {event.tfinger.x * Screen::Width(), event.tfinger.y * Screen::Height()}, false);
            }
            break;
        case SDL_FINGERUP:
            if (static_cast<long long>(event.tfinger.fingerId) == fingerId_) {
                fingerId_ = -1;
                pointer.Queue(
                    PointerInput::Action::Release,
                    {event.tfinger.x * Screen::Width(), event.tfinger.y * Screen::Height()}, false);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Keycode code = event.key.keysym.sym;
            const bool down = event.type == SDL_KEYDOWN;
            if (down && code == SDLK_F11) {
                if (event.key.repeat == 0) {
                    ToggleFullscreen();
                }
                break;
            }
            Key key{};
            const SDL_Keymod mod = static_cast<SDL_Keymod>(event.key.keysym.mod);
            const bool paste = (code == SDLK_v && (mod & KMOD_CTRL) != 0) ||
                               (code == SDLK_INSERT && (mod & KMOD_SHIFT) != 0);
            if (paste) {
                key = Key::Paste;
            } else if (!KeyFromSdl(code, &key)) {
                break;
            }
            // Held keys repeat for moving the focus and for Backspace, never
            // for a press or the back key.
            const bool repeats = key != Key::Enter && key != Key::Space && key != Key::Escape;
            if (down && event.key.repeat != 0 && !repeats) {
                break;
            }
            const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
            keys_.Key(key, down, shift, mouseHeld_ || fingerId_ >= 0, pointer, centre);
            break;
        }
        case SDL_TEXTINPUT:
            TextInput::Type(event.text.text);
            break;
        default:
            break;
    }
}

void SdlHost::SyncTextInput() {
    // The window system sends typed text only while the game has a field
    // taking it, so a key that types a letter does nothing else meanwhile.
    const bool wanted = TextInput::Active();
    if (wanted) {
        // The input method (Japanese, for one) opens its candidate window at
        // this rectangle.
        const TextInputArea area = TextInput::Area();
        if (!(area == textArea_)) {
            SDL_Rect rect{area.x, area.y, area.width, area.height};
            SDL_SetTextInputRect(&rect);
            textArea_ = area;
        }
    }
    if (wanted != (SDL_IsTextInputActive() == SDL_TRUE)) {
        wanted ? SDL_StartTextInput() : SDL_StopTextInput();
    }
}

void SdlHost::InjectKey(Key key, bool down, bool shift) {
    keys_.Key(key, down, shift, mouseHeld_ || fingerId_ >= 0, GetScene().Pointer(),
              {Screen::Width() * 0.5f, Screen::Height() * 0.5f});
}

void SdlHost::InjectText(std::string_view utf8) {
    TextInput::Type(utf8);
}

void SdlHost::Render(const DrawList& list) {
    if (drawer_ == nullptr) {
        return;
    }
    drawer_->Draw(list);
    if (!captureFile_.empty()) {
        SaveRendererToPng(renderer_, captureFile_);
        captureFile_.clear();
    }
    SDL_RenderPresent(renderer_);
}

bool SdlHost::RequestCapture(const std::filesystem::path& file) {
    if (renderer_ == nullptr) {
        LogError("Error: can't capture the screen to " + file.string() + ": no window is open");
        return false;
    }
    captureFile_ = file;
    return true;
}

bool SdlHost::FrameOn(Scene& scene) {
    using Clock = std::chrono::steady_clock;
    if (window_ == nullptr || quitRequested_) {
        return false;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        HandleEvent(event, scene);
    }
    if (quitRequested_) {
        return false;
    }
    const auto now = Clock::now();
    if (firstFrame_) {
        lastFrame_ = now;
        nextFrame_ = now;
    }
    // A long stall (a dragged window, a debugger) counts as one slow frame,
    // not as seconds of game time in one step.
    const double dt =
        firstFrame_ ? 1.0 / 60.0
                    : std::clamp(std::chrono::duration<double>(now - lastFrame_).count(), 0.0, 0.1);
    firstFrame_ = false;
    lastFrame_ = now;
    keys_.BeforeFrame();
    scene.Step(dt);
    SyncTextInput();
    // The game asked to quit (the back key on a phone): this frame was the last.
    if (Application::QuitRequested()) {
        quitRequested_ = true;
    }
    // Without vsync (or where the driver ignores it) frames are paced to 60 Hz
    // so that the game does not spin a core.
    const auto framePeriod = std::chrono::microseconds(16667);
    SDL_RendererInfo info;
    if (!vsync_ || SDL_GetRendererInfo(renderer_, &info) != 0 ||
        (info.flags & SDL_RENDERER_PRESENTVSYNC) == 0) {
        nextFrame_ += framePeriod;
        const auto after = Clock::now();
        if (nextFrame_ > after) {
            std::this_thread::sleep_until(nextFrame_);
        } else {
            nextFrame_ = after;
        }
    }
    return true;
}

int SdlHost::Run(Scene& scene, int maxFrames) {
    if (window_ == nullptr) {
        return 0;
    }
    scene.SetRenderer(this);
    firstFrame_ = true;
    int frames = 0;
    while (maxFrames <= 0 || frames < maxFrames) {
        if (!FrameOn(scene)) {
            break;
        }
        ++frames;
        if (quitRequested_) {
            break;
        }
    }
    scene.Quit();
    scene.SetRenderer(nullptr);
    return frames;
}

}  // namespace engine
