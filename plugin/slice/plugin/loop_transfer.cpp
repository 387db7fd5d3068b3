/*
 * Connects the loop-slice engine to the shared drummer transfer template. The Source forwards
 * saving a snapshot, pasting one and rendering a MIDI file to the engine, and the template is
 * instantiated once here for these traits.
 */
#include "plugin/slice/plugin/loop_transfer.h"

#include "plugin/framework/plugin/drummer_transfer_of.h"

namespace Quorvane::LoopSlice {

class LoopTransferTraits::Source : public DrummerTransfer::Source {
public:
    explicit Source(Vostrapellin &engine) : engine_(engine) {}

    bool saveSnapshot(OutputStream &out) override { return engine_.SaveLoop(out, false); }
    // A paste: an edit of the loop that plays.
    bool loadSnapshot(InputStream &in, bool notify) override { return engine_.PasteLoop(in, notify); }
    bool renderSmf(OutputStream &out) override { return engine_.renderLoop(out); }

private:
    Vostrapellin &engine_;
};

} // namespace Quorvane::LoopSlice

namespace Quorvane {
template struct DrummerTransfer::TransferOf<LoopSlice::LoopTransferTraits>;
}
