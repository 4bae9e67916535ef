// Pictures made while the game runs (an ad's creative that arrived as bytes, a
// video's current frame), drawn by sprites like baked art. A sprite names one
// by its texture name; both hosts' drawers look here before the asset folder
// and upload the pixels again whenever the image's version moves on, so a
// video frame written every frame shows in the window and in captures alike.
// Main thread only, like the drawing that reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

struct RuntimeImage {
    int width = 0;
    int height = 0;
    // Straight (not premultiplied) RGBA, 4 bytes a pixel, rows top first.
    std::vector<std::uint8_t> rgba;
    // Goes up with every change of the pixels; drawers compare it with theirs.
    std::uint64_t version = 0;
};

class RuntimeImages {
  public:
    // The names given out start with this, so they never meet an asset's.
    static constexpr std::string_view kPrefix = "runtime/";

    static RuntimeImages& Instance();

    // A new name of the form "runtime/<hint>-<n>", unique for the process.
    std::string NewName(std::string_view hint);
    // Sets the picture under `name` (replacing any), taking the pixels over.
    // False, with nothing changed, when the size and the data do not agree.
    bool Put(const std::string& name, int width, int height, std::vector<std::uint8_t>&& rgba);
    // The image to write a new frame into in place; call Touch afterwards.
    RuntimeImage* Edit(const std::string& name);
    void Touch(const std::string& name);
    const RuntimeImage* Find(std::string_view name) const;
    void Remove(const std::string& name);
    std::size_t Count() const { return images_.size(); }

    static bool IsRuntimeName(std::string_view name) { return name.starts_with(kPrefix); }

  private:
    // Lets Find look a name up without making a string of it.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    RuntimeImages() = default;
    std::unordered_map<std::string, RuntimeImage, NameHash, std::equal_to<>> images_;
    std::uint64_t nextName_ = 0;
    std::uint64_t nextVersion_ = 0;
};

}  // namespace engine
