/*
 * Keeps a label's parsed runs until its text, size or markup setting changes, and adds the label
 * to or removes it from the scene's list.
 */
#include "platform/engine/label.h"

#include <algorithm>

#include "platform/engine/scene.h"

namespace engine {

const std::vector<LabelRun>& Label::Runs() const {
    // The cheap comparisons come before the text; parsedSize_ starts at -1, so a default label
    // parses on first use.
    if (parsedSize_ != fontSize || parsedRich_ != richText || parsedText_ != text) {
        ParseLabelMarkup(text, fontSize, richText, runs_);
        parsedText_ = text;
        parsedSize_ = fontSize;
        parsedRich_ = richText;
    }
    return runs_;
}

void Label::JoinScene(Scene& scene) {
    scene.labels_.push_back(this);
}

void Label::LeaveScene(Scene& scene) {
    scene.labels_.erase(std::remove(scene.labels_.begin(), scene.labels_.end(), this),
                        scene.labels_.end());
}

}  // namespace engine
