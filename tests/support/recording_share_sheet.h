// A share sheet that keeps what it was asked to share, in order, and reports
// every share as done: tests install it to see what a share button hands the
// system's sheet.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/share_sheet.h"

namespace tarnhill_test {

struct SharedItem {
    std::string text;
    std::string link;
    std::filesystem::path image;
};

class RecordingShareSheet : public engine::ShareSheet {
  public:
    explicit RecordingShareSheet(std::vector<SharedItem>* out) : out_(out) {}
    bool Share(const std::string& text, const std::string& link,
               const std::filesystem::path& imagePath) override {
        out_->push_back({text, link, imagePath});
        return true;
    }

  private:
    std::vector<SharedItem>* out_;
};

}  // namespace tarnhill_test
