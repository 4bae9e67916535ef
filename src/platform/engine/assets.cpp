/*
 * Resolves asset names to files, remembers which names failed, and keeps sounds by name. A sound
 * request looks in clips_, then in failed_, and then on disk, with clips made in code standing in
 * for an absent file. LoadClip sends the file to the decode queue and parks its callbacks in
 * loading_ until the result arrives, while LoadStream opens it on the spot; both put what they get
 * in clips_, so later requests share it.
 */
#include "platform/engine/assets.h"

#include "platform/audio/built_in_clips.h"
#include "platform/audio/ogg_decoder.h"
#include "platform/system/files.h"
#include "platform/system/log.h"

namespace engine {

const char* AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::Image:
            return "image";
        case AssetKind::Sound:
            return "sound";
        case AssetKind::Font:
            return "font";
    }
    return "asset";
}

Assets& Assets::Instance() {
    static Assets assets;
    return assets;
}

Assets::Assets() = default;

void Assets::SetRoot(std::filesystem::path root) {
    root_ = std::move(root);
    rootSet_ = true;
}

std::filesystem::path Assets::Root() const {
    return rootSet_ ? root_ : Files::AssetsDir();
}

// A dot inside the last part of the name counts as an extension, so "music/stage01" gains .ogg,
// but "music/mix1.5" already has the extension .5 and gains nothing.
std::filesystem::path Assets::PathOf(AssetKind kind, std::string_view name) const {
    std::filesystem::path path = Root() / std::filesystem::path(std::string(name));
    if (!path.has_extension()) {
        switch (kind) {
            case AssetKind::Image:
                path += ".png";
                break;
            case AssetKind::Sound:
                path += ".ogg";
                break;
            case AssetKind::Font:
                path += ".otf";
                break;
        }
    }
    return path;
}

bool Assets::ReportFailure(AssetKind kind, std::string_view name, const std::filesystem::path& file,
                           std::string_view reason) {
    // The insertion itself tells whether the failure is new. The kind is part of the key, so an
    // image and a sound of one name are reported separately.
    if (!failed_.emplace(static_cast<int>(kind), std::string(name)).second) {
        return false;
    }
    LogError(std::string("Error: can't load ") + AssetKindName(kind) + " '" + std::string(name) +
             "' (" + file.string() + "): " + std::string(reason));
    return true;
}

bool Assets::HasFailed(AssetKind kind, std::string_view name) const {
    return failed_.count({static_cast<int>(kind), std::string(name)}) != 0;
}

AudioClipPtr Assets::FindClip(std::string_view name) const {
    auto it = clips_.find(name);
    return it != clips_.end() ? it->second : nullptr;
}

void Assets::RegisterClip(std::string name, AudioClipPtr clip) {
    clips_[std::move(name)] = std::move(clip);
}

void Assets::LoadClip(const std::string& name, ClipCallback onReady) {
    if (AudioClipPtr clip = FindClip(name)) {
        if (onReady) {
            onReady(clip);
        }
        return;
    }
    if (HasFailed(AssetKind::Sound, name)) {
        if (onReady) {
            onReady(nullptr);
        }
        return;
    }
    auto loading = loading_.find(name);
    if (loading != loading_.end()) {
        loading->second.push_back(std::move(onReady));
        return;
    }
    const std::filesystem::path path = PathOf(AssetKind::Sound, name);
    std::error_code ec;
    // The error_code overload doesn't throw; a failed check counts as absent. If there is no
    // built-in clip either, the request still goes to the decoder, whose error then becomes the
    // logged reason.
    if (!std::filesystem::exists(path, ec)) {
        // Sounds the game makes in code are there even when nothing was baked.
        if (AudioClipPtr made = MakeBuiltInClip(name)) {
            RegisterClip(name, made);
            if (onReady) {
                onReady(made);
            }
            return;
        }
    }
    // Has to come before Request: the completion looks for this entry, and a second LoadClip joins
    // it instead of decoding again. An empty onReady is stored too and skipped later.
    loading_[name].push_back(std::move(onReady));
    OggDecodeQueue::Instance().Request(
        path, name, [this, name, path](AudioClipPtr clip, const std::string& error) {
            if (clip) {
                clips_[name] = clip;
            } else {
                ReportFailure(AssetKind::Sound, name, path, error);
            }
            auto waiting = loading_.find(name);
            if (waiting == loading_.end()) {
                return;  // cleared meanwhile
            }
            // The list is taken out and the entry erased before the callbacks run, since a
            // callback may call LoadClip or Clear and change loading_ under the loop.
            std::vector<ClipCallback> callbacks = std::move(waiting->second);
            loading_.erase(waiting);
            for (ClipCallback& callback : callbacks) {
                if (callback) {
                    callback(clip);
                }
            }
        });
}

AudioClipPtr Assets::LoadStream(const std::string& name) {
    if (AudioClipPtr clip = FindClip(name)) {
        return clip;
    }
    if (HasFailed(AssetKind::Sound, name)) {
        return nullptr;
    }
    const std::filesystem::path path = PathOf(AssetKind::Sound, name);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (AudioClipPtr made = MakeBuiltInClip(name)) {
            RegisterClip(name, made);
            return made;
        }
    }
    std::string error;
    AudioClipPtr clip = OpenOggStream(path, name, &error);
    // The failure makes LoadClip give null for this name too, as both check the same set, until
    // Clear empties it or a clip is registered.
    if (!clip) {
        ReportFailure(AssetKind::Sound, name, path, error);
        return nullptr;
    }
    RegisterClip(name, clip);
    return clip;
}

bool Assets::WaitForClips(double timeoutSeconds) {
    return OggDecodeQueue::Instance().WaitAll(timeoutSeconds);
}

void Assets::Clear() {
    clips_.clear();
    loading_.clear();
    failed_.clear();
}

}  // namespace engine
