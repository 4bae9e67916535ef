#include "platform/engine/runtime_image.h"

namespace engine {

// Never destroyed: an ad's view held by a static gives its picture back while
// the program exits, after this file's own statics would be gone.
RuntimeImages& RuntimeImages::Instance() {
    static RuntimeImages* const images = new RuntimeImages;
    return *images;
}

std::string RuntimeImages::NewName(std::string_view hint) {
    return std::string(kPrefix) + std::string(hint) + "-" + std::to_string(++nextName_);
}

bool RuntimeImages::Put(const std::string& name, int width, int height,
                        std::vector<std::uint8_t>&& rgba) {
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return false;
    }
    RuntimeImage& image = images_[name];
    image.width = width;
    image.height = height;
    image.rgba = std::move(rgba);
    image.version = ++nextVersion_;
    return true;
}

RuntimeImage* RuntimeImages::Edit(const std::string& name) {
    auto it = images_.find(name);
    return it == images_.end() ? nullptr : &it->second;
}

void RuntimeImages::Touch(const std::string& name) {
    if (auto it = images_.find(name); it != images_.end()) {
        it->second.version = ++nextVersion_;
    }
}

const RuntimeImage* RuntimeImages::Find(std::string_view name) const {
    auto it = images_.find(name);
    return it == images_.end() ? nullptr : &it->second;
}

void RuntimeImages::Remove(const std::string& name) {
    images_.erase(name);
}

}  // namespace engine
