/*
 * A test provider that records every request ASPHalvorinRequest receives into one list guarded by
 * a single mutex. It renders by writing each segment's ordinal number into the buffers, so tests
 * can see where segments fall and in which mode. RecorderSetUp sets the claim answer and the
 * program name that are reported back. RecorderTake hands the recorded calls to the test and
 * starts the segment count again.
 */
#include "bridge/common/tests/halvorin_recorder.h"

#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace Halvorin;
using halvorin_test::RecordedCall;

namespace {

std::mutex lock;
std::vector<RecordedCall> calls;
int claimAnswer = 0;
std::string programName;
bool programAttached = false;
int segments = 0;

void mark(BridgeRenderBlock &block)
{
    // Segments are numbered from 1 after each RecorderTake. Add mode adds the number to both
    // buffers, replace mode writes it to A and its negative to B, and interleaved mode writes it
    // to both channels of A.
    const float number = static_cast<float>(++segments);
    for (int i = 0; i < block.frames; ++i) {
        switch (Halvorin::HandOverMode(block.mode)) {
        case kModeAdd:
            block.bufferA[i] += number;
            block.bufferB[i] += number;
            break;
        case kModeReplace:
            block.bufferA[i] = number;
            block.bufferB[i] = -number;
            break;
        default:
            block.bufferA[2 * i] = block.bufferA[2 * i + 1] = number;
            break;
        }
    }
}

} // namespace

extern "C" __declspec(dllexport) int ASPHalvorinRequest(int channel, int op, void *data)
{
    std::lock_guard<std::mutex> guard(lock);
    RecordedCall call = {};
    call.channel = channel;
    call.op = op;
    switch (op) {
    case kOpRender: {
        auto &block = *static_cast<BridgeRenderBlock *>(data);
        // The block is copied before marking, so the record shows the segment as the segmenter
        // sent it.
        call.block = block;
        calls.push_back(call);
        // The segmenter passes its own block, so clearing the transport-stopped code here is seen
        // by its following segments.
        if (block.noteCode == kNoteTransportStopped)
            block.noteCode = kNoteNone;
        mark(block);
        return block.frames;
    }
    case kOpClaim:
        calls.push_back(call);
        return claimAnswer;
    case kOpProgramName:
        calls.push_back(call);
        if (!programAttached)
            return 0;
        // At most kProgramNameSize - 1 characters are copied and the last byte is set to zero,
        // since strncpy leaves a full-length name unterminated.
        std::strncpy(static_cast<char *>(data), programName.c_str(), kProgramNameSize - 1);
        static_cast<char *>(data)[kProgramNameSize - 1] = '\0';
        return 1;
    case kOpProgram:
        if (data)
            std::strncpy(call.text, static_cast<const char *>(data), sizeof call.text - 1);
        calls.push_back(call);
        return 1;
    default:
        calls.push_back(call);
        // Release answers 0; every other op not handled above answers 1.
        return op == kOpRelease ? 0 : 1;
    }
}

extern "C" __declspec(dllexport) int RecorderTake(RecordedCall *out, int most)
{
    std::lock_guard<std::mutex> guard(lock);
    // At most `most` calls are copied, yet the whole list is cleared along with the segment count.
    const int count = static_cast<int>(calls.size()) < most ? static_cast<int>(calls.size()) : most;
    std::memcpy(out, calls.data(), sizeof(RecordedCall) * count);
    calls.clear();
    segments = 0;
    return count;
}

extern "C" __declspec(dllexport) void RecorderSetUp(int claim, const char *name)
{
    std::lock_guard<std::mutex> guard(lock);
    claimAnswer = claim;
    // A null name makes the program-name request answer 0 from then on.
    programAttached = name != nullptr;
    programName = name ? name : "";
}
