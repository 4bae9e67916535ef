// Reading an encoded track from any position: what a streamed clip is made of.
// A streamed clip keeps no samples; whoever needs them opens a decoder of its
// own (the stream worker one per playing source, the clip one for its sample
// reads), so no decoder is ever shared between threads.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

class TrackDecoder {
  public:
    virtual ~TrackDecoder() = default;

    // Moves to `frame` (0 up to the track's length, exclusive); the next Read
    // starts exactly there and returns the same values as reading the track
    // from its start would. False when the data does not allow it.
    virtual bool Seek(int frame) = 0;

    // Decodes up to `frames` frames into `out` (interleaved, the clip's channel
    // count per frame); returns how many it wrote, 0 at the end of the data or
    // on an error.
    virtual int Read(float* out, int frames) = 0;
};

// Opens a new decoder of one track, or returns null with the reason in *error.
using TrackOpener = std::function<std::unique_ptr<TrackDecoder>(std::string* error)>;

}  // namespace engine
