// The state last loaded into a synth, audio effect or drummer or saved from
// it (its parameter block only): it describes a module a stuck render thread
// is in, which is not asked, since asking could wait for that thread. The
// saved parts then hold what the module last loaded or gave, as the rest of
// its part does.
#pragma once

#include "data/io_params.h"

namespace Quorvane {

class LastState {
public:
    // After the descriptor's state was loaded into the module: a descriptor
    // without a state loaded nothing, and the last state stands.
    void loaded(const PORTDESCR &descriptor)
    {
        if (descriptor.params && descriptor.paramsSize > 0)
            block_.SetParams(descriptor.params, descriptor.paramsSize);
    }

    // The module's state as the descriptor's parameter block: the last one
    // while stuck, else what save(descriptor) writes, kept. False when the
    // save failed or memory ran out.
    template <typename Save> bool describe(bool stuck, PORTDESCR *descriptor, Save save)
    {
        if (stuck)
            return descriptor->SetParams(block_.params, block_.paramsSize) != 0;
        if (!save(descriptor))
            return false;
        block_.SetParams(descriptor->params, descriptor->paramsSize);
        return true;
    }

private:
    PORTDESCR block_;
};

} // namespace Quorvane
