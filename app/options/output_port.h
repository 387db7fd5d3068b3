// The one output port all twelve parts play through, replaced by the port
// the user chose: the new output joins the song tract, every part track
// takes it, and the old one goes unless it is the tract's first output.
#pragma once

#include <string>

namespace Quorvane {

class CSong;
struct PORTDESCR;

// The kind of output that renders no audio.
constexpr long kOutputWithoutAudio = 7;

struct OutputChange {
    // The new output; null when the same port was chosen again or the
    // tract could not add it (refused).
    void *output = nullptr;
    bool changed = false;
    bool refused = false;
    // Why it was refused, as the engine or the output's module told it;
    // empty when neither did.
    std::string reason;
};

// Whether the output the parts play through renders audio: exporting and
// copying the result as WAVE are off while it does not. True while there
// is no output to ask.
bool PartsOutputRendersAudio(CSong &song);

// Whether two descriptors name the same port: equal ones, or two that
// name the same module of the program's own soft synths, whatever kind of
// output ("Default Preview" as the output chooser lists it is the preview
// output a song starts with).
bool SamePort(const PORTDESCR &a, const PORTDESCR &b);

// The port's name for the user: the name the output chooser lists it by,
// else the name its data gives, else the module of its kind.
std::string PortName(const PORTDESCR &port);

// Gives the part tracks the chosen port. Choosing the port they already
// use changes nothing; a port the tract cannot add leaves every track as
// it was (the caller tells the user, 505, and why). The tracks change under the song
// mutex; the old output goes after it is let go.
OutputChange ReplacePartsOutput(CSong &song, const PORTDESCR &chosen);

} // namespace Quorvane
