// A text label: the text with its markup (label_markup.h), font, size,
// alignment and colour. Data only; the hosts lay it out and draw it.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/drawable.h"
#include "platform/engine/label_markup.h"
#include "platform/system/math.h"

namespace engine {

enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Label : public Drawable {
  public:
    std::string text;
    std::string font;   // asset name; empty = the game's default font
    int fontSize = 32;  // pixels (canvas pixels on a UI layer, 1/100 unit in the world)
    TextAlign alignment = TextAlign::MiddleCenter;
    bool richText = true;
    float lineSpacing = 1.0f;
    // The layout box, centred on the pivot of the object, in the same pixels
    // as fontSize; text is aligned inside it and may overflow it.
    Vec2 boxSize{160.0f, 30.0f};

    // The parsed runs of the current text. Parsed again only when text,
    // fontSize or richText changed, so a steady label costs no allocation.
    const std::vector<LabelRun>& Runs() const;

  private:
    void JoinScene(Scene& scene) override;
    void LeaveScene(Scene& scene) override;

    mutable std::vector<LabelRun> runs_;
    mutable std::string parsedText_;
    mutable int parsedSize_ = -1;
    mutable bool parsedRich_ = false;
};

}  // namespace engine
