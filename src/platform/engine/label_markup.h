// The labels' markup, parsed once here for every host:
//   <color=red>…</color>  <color=#rrggbb>…</color>  <color=#rrggbbaa>…</color>
//   <size=40>…</size>     <b>…</b>  <i>…</i>
// Tags nest; a closing tag ends the innermost open tag of its kind. A line
// break ("\n", "\r\n") starts a new line. Text that is not a well-formed tag
// of these kinds (an unknown tag, a bad colour, a closing tag with nothing
// open) is kept as literal text, so a stray '<' in a message still shows; tags
// left open run to the end of the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system/math.h"

namespace engine {

struct LabelRun {
    std::string text;  // UTF-8, never contains a line break
    int line = 0;      // 0-based line index
    int size = 0;      // font size in pixels
    bool bold = false;
    bool italic = false;
    bool hasColor = false;  // a <color> tag is in force
    Color color;            // the tag's colour when hasColor

    // The colour to draw with: the tag's colour (its alpha scaled by the
    // label's, so fading a label fades its coloured words too), otherwise
    // the label's own colour.
    Color Resolve(const Color& labelColor) const {
        if (!hasColor) {
            return labelColor;
        }
        return {color.r, color.g, color.b, color.a * labelColor.a};
    }
    bool operator==(const LabelRun&) const = default;
};

// Replaces `out` with the runs of `text`. Empty lines produce no run, but line
// numbers still count them. With richText false the text is taken literally
// (only line breaks split it).
void ParseLabelMarkup(std::string_view text, int baseSize, bool richText,
                      std::vector<LabelRun>& out);
std::vector<LabelRun> ParseLabelMarkup(std::string_view text, int baseSize, bool richText = true);

// Named colours of the markup (red, green, blue, white, black, yellow, cyan,
// magenta, grey/gray, orange, purple, brown, lime, navy, teal, silver, maroon,
// olive, aqua, fuchsia, darkblue, lightblue) and #rrggbb / #rrggbbaa.
bool ParseMarkupColor(std::string_view value, Color& out);

}  // namespace engine
