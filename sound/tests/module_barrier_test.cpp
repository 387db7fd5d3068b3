// A module's object behind the barrier: whatever the module's own slots
// throw, each slot answers its failure and the engine goes on.
#include "sound/module_barrier.h"
#include "sound/soft_synth_base.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

using namespace Quorvane;

namespace {

// Counts runs of ThrowingSynth's destructor; the test zeroes it first and expects exactly one run
// after Destroy.
int destroyed = 0;

// Every slot it has throws, as a module out of memory would.
class ThrowingSynth : public SoftSynthBase {
public:
    void Reset() override { throw std::bad_alloc(); }
    void SetSampleRate(float) override { throw std::bad_alloc(); }
    void MidiIn(const uint8_t *, int) override { throw std::bad_alloc(); }
    bool RenderAdding(float **, int) override { throw std::bad_alloc(); }
    // Throws an int rather than a std::exception, so the barrier is shown to stop a throw of any
    // type.
    bool RenderReplacing(float **, int) override { throw 1; }
    void SaveState(Seekable::OutputStream *) override { throw std::bad_alloc(); }
    void LoadState(Seekable::InputStream *) override { throw std::bad_alloc(); }
    void GetEditorSize(int *, int *) override { throw std::bad_alloc(); }
    bool OpenEditor(HWND) override { throw std::bad_alloc(); }
    bool CloseEditor() override { throw std::bad_alloc(); }
    const char *GetName() override { throw std::bad_alloc(); }
    int GetStateSize() override { throw std::bad_alloc(); }
    float GetParam(int) override { throw std::bad_alloc(); }
    void *GetSubInterface(int) override { throw std::bad_alloc(); }

    // A host extension whose slots all throw except Nothing; the test below reaches it only
    // through GuardedSynthHost.
    class Host : public IZQSSExTembri {
    public:
        void Nothing() override {}
        void SetSong(ITembriSong *) override { throw std::bad_alloc(); }
        void Transport(long, long, long, float) override { throw std::bad_alloc(); }
        int AudioBlock(long, const float *, long) override { throw std::bad_alloc(); }
        bool GetInstrument(long, void *) override { throw std::bad_alloc(); }
        bool SelectInstrument(long, const void *) override { throw std::bad_alloc(); }
    };

protected:
    // The destructor is protected, so outside code cannot delete the synth directly; the counter
    // shows it ran once, through the guarded Destroy.
    ~ThrowingSynth() { ++destroyed; }
};

TEST(ModuleBarrier, EverySlotOfAThrowingSynthesizerAnswersItsFailure)
{
    destroyed = 0;
    // Every call below goes through the interface pointer, so each reaches the guard before the
    // throwing slot.
    IQuorvaneSoftSynth *synth = new GuardedSoftSynth<ThrowingSynth>;
    float buffer[4] = {};
    float *target[1] = {buffer};
    const uint8_t note[3] = {0x90, 60, 100};
    synth->Reset();
    synth->SetSampleRate(48000.0f);
    synth->MidiIn(note, 0);
    // A failed render answers false, as a silent render does, so the engine treats the block as
    // producing no sound.
    EXPECT_FALSE(synth->RenderAdding(target, 2));
    EXPECT_FALSE(synth->RenderReplacing(target, 2));
    synth->SaveState(nullptr);
    synth->LoadState(nullptr);
    int width = 5, height = 5;
    synth->GetEditorSize(&width, &height);
    EXPECT_FALSE(synth->OpenEditor(nullptr));
    EXPECT_FALSE(synth->CloseEditor());
    // A failing slot answers with a neutral value: an empty name, a zero size, a zero parameter
    // and a null sub-interface.
    EXPECT_STREQ(synth->GetName(), "");
    EXPECT_STREQ(synth->GetProductName(), "") << "the base's slot calls the throwing name";
    EXPECT_EQ(synth->GetStateSize(), 0);
    EXPECT_EQ(synth->GetParam(0), 0.0f);
    EXPECT_EQ(synth->GetSubInterface(SSEX_TEMBRI), nullptr);
    // Destroy goes through the guard, which must end the object as a ThrowingSynth for the counter
    // to move.
    synth->Destroy();
    EXPECT_EQ(destroyed, 1) << "destroyed as what it was made";

    // The host guard lives on the stack; only the extension reference is used, as the engine would
    // hold it.
    GuardedSynthHost<ThrowingSynth::Host> host;
    IZQSSExTembri &extension = host;
    extension.SetSong(nullptr);
    extension.Transport(SSTRANSPORT_START, 0, 0, 1.0f);
    // A failing AudioBlock answers 0, as a block that took nothing.
    EXPECT_EQ(extension.AudioBlock(2, nullptr, 0), 0);
    char out[16] = {};
    EXPECT_FALSE(extension.GetInstrument(0, out));
    EXPECT_FALSE(extension.SelectInstrument(0, "x"));
}

} // namespace
