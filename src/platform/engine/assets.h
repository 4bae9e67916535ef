// The one registry of the game's assets, by name, for both hosts.
//
// A name is a path under the baked asset folder without its extension:
// "art/demo/block" is the PNG art/demo/block.png, "music/stage01" the Ogg
// music/stage01.ogg, "fonts/game" the font fonts/game.otf. A name that already
// ends in an extension is taken as it is.
//
// Images are turned into textures by the host that draws them; it asks here for
// the file and reports failures here. Sounds are decoded here, off the main
// thread (ogg_decoder.h), or opened as streams, and shared by name. A missing or unreadable asset
// is logged once, with its name and file, and then draws nothing or plays silence.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace engine {

enum class AssetKind { Image, Sound, Font };

class Assets {
  public:
    using ClipCallback = std::function<void(AudioClipPtr clip)>;

    static Assets& Instance();

    // The folder the names are resolved in (Files::AssetsDir() unless set).
    void SetRoot(std::filesystem::path root);
    std::filesystem::path Root() const;

    // The file behind a name (it may not exist).
    std::filesystem::path PathOf(AssetKind kind, std::string_view name) const;
    // The game's default font.
    std::filesystem::path DefaultFontPath() const { return PathOf(AssetKind::Font, "fonts/game"); }

    // Logs "Error: can't load <kind> '<name>' (<file>): <reason>" the first
    // time a name fails, so a sprite drawn every frame does not flood the log.
    // Returns true when this call wrote the line.
    bool ReportFailure(AssetKind kind, std::string_view name, const std::filesystem::path& file,
                       std::string_view reason);
    bool HasFailed(AssetKind kind, std::string_view name) const;

    // A clip that has been loaded or registered under this name, or null.
    AudioClipPtr FindClip(std::string_view name) const;
    // Makes a clip made in code available by name, like a baked one.
    void RegisterClip(std::string name, AudioClipPtr clip);
    // Hands the named clip to onReady on the main thread: at once when it is
    // loaded, otherwise once decoding has finished (a frame or more later).
    // Several requests for a clip being decoded share one decoding. A missing
    // or unreadable file gives null (silence) after one log line.
    void LoadClip(const std::string& name, ClipCallback onReady);
    // The named sound as a streamed clip, for long music: decoded while it
    // plays (a ring of about a second and a half per playing source instead of
    // the whole track in memory) and when its samples are read. Opening reads
    // only the file's headers, so it returns the clip at once, on this thread.
    // A clip of that name that is loaded already is returned as it is; a
    // missing or unreadable file gives null (silence) after one log line, as
    // for LoadClip.
    AudioClipPtr LoadStream(const std::string& name);
    // Waits (pumping the decoder) until every requested clip has been handed
    // over; returns false on time-out.
    bool WaitForClips(double timeoutSeconds);

    // Forgets loaded clips and reported failures (a new scene, tests).
    void Clear();

  private:
    Assets();

    std::filesystem::path root_;
    bool rootSet_ = false;
    std::map<std::string, AudioClipPtr, std::less<>> clips_;
    std::map<std::string, std::vector<ClipCallback>, std::less<>> loading_;
    std::set<std::pair<int, std::string>> failed_;
};

const char* AssetKindName(AssetKind kind);

}  // namespace engine
