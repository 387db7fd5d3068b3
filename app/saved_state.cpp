/*
 * Checks a block of the parts window's stored state and copies it out with its values brought into
 * the ranges the window uses. A block of the wrong size or without the magic is refused, with a
 * reason when one is asked for.
 */
#include "app/saved_state.h"

#include <algorithm>
#include <cstring>

namespace Quorvane {

bool ReadSavedState(const void *data, size_t size, SavedPartsState &out, std::string *why)
{
    if (!data || size != sizeof(SavedPartsState)) {
        if (why)
            *why = "It holds " + std::to_string(data ? size : 0) + " bytes, not " +
                   std::to_string(sizeof(SavedPartsState)) + ".";
        return false;
    }
    SavedPartsState state;
    // Working on a local copy leaves out untouched on refusal and reads a source of any alignment.
    std::memcpy(&state, data, sizeof(state));
    if (state.magic != kSavedStateMagic) {
        if (why)
            *why = "It does not begin with the mark of the window's state.";
        return false;
    }
    state.currentPart = std::clamp(state.currentPart, 0, kParts - 1);
    state.frontEditor = std::clamp(state.frontEditor, 0, kEditorWindows - 1);
    // Lengths outside the measures the window offers would give a loop it
    // cannot show or none at all.
    for (int32_t &length : state.partLengths)
        length = std::clamp(length, 1, 8);
    state.loop = state.loop ? 1 : 0;
    for (int32_t &docked : state.docked)
        docked = docked ? 1 : 0;
    out = state;
    return true;
}

} // namespace Quorvane
