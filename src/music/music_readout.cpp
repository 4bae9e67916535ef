// The optional live read-out of the clock on a text label, for tuning a track's
// sections by eye while it plays.
#include <charconv>

#include "music/music.h"
#include "platform/engine/label.h"

void Music::UpdateReadOut() {
    // Most music objects have no read-out; they should not pay a handle lookup per frame.
    if (!DebugText.Id().Valid()) {
        return;
    }
    engine::Label* label = DebugText.Get();
    if (label == nullptr) {
        return;
    }
    // Three decimals show where inside the unit the playback is without the noise of a
    // float's last digits.
    char musicalTime[32];
    const auto written = std::to_chars(musicalTime, musicalTime + sizeof(musicalTime),
                                       MusicalTime(), std::chars_format::fixed, 3);
    std::string text = "Just = " + Just().ToString() + ", MusicalTime = ";
    text.append(musicalTime, written.ptr);
    if (!sections_.empty()) {
        text += "\nsection[" + std::to_string(sectionIndex_) +
                "] = " + sections_[static_cast<size_t>(sectionIndex_)].ToString();
    }
    label->text = std::move(text);
}
