// The box that holds the notice text on the notice alert. Labels do not wrap,
// so the box breaks the server's text into lines that fit its width, grows to
// their height (it starts at zero, lower than any text), and moves the
// notice's buttons below itself. A notice longer than the alert can hold is
// cut after its last whole line with an ellipsis rather than running off the
// screen.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"

class NoticeBox : public engine::Component {
  public:
    engine::Handle<engine::Label> text;
    engine::Handle<engine::Object> background;  // stretched to the box (text_box art)
    engine::Handle<engine::Object> buttons;     // moved to just below the box
    float width = 440.0f;                       // canvas pixels
    float padding = 14.0f;
    int maxLines = 12;
    float top = 0.0f;  // the box's upper edge, local y

    // The box's height now; 0 until a text was laid out.
    float Height() const { return height_; }

    void Update() override;
    // Lays out at once (the alert shows the box the frame the text arrives).
    void Layout();

    // `source` broken into lines no wider than `width` pixels at `fontSize`
    // (wide characters one size wide, narrow ones a little over half), at
    // blanks where a line has one, at most `maxLines` lines.
    static std::string Wrap(std::string_view source, int fontSize, float width, int maxLines);

  private:
    std::string laidOut_;
    float height_ = 0.0f;
};
