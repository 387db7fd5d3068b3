// The question asked when a stored port or effect cannot be created.
#include "db/equipment/cant_load.h"

#include "base/error_reason.h"
#include "base/message_box.h"

#include <gtest/gtest.h>

#include <string>

using namespace Quorvane;

namespace {

const GUID kSomeClass = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

// Builds a descriptor of the given kind whose data is the text; the label shows that text in
// brackets.
PORTDESCR byText(long kind, const char *text)
{
    PORTDESCR d(kind);
    d.SetData(text);
    return d;
}

// Builds a descriptor of the given kind whose data is `kSomeClass`, so the label shows its braced
// GUID text.
PORTDESCR byGuid(long kind)
{
    PORTDESCR d(kind);
    d.SetData(&kSomeClass);
    return d;
}

TEST(CantLoad, TheLabelAndIdentificationFollowTheRecordTypeAndKind)
{
    const std::string guid = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
    struct Case {
        uint8_t type;
        PORTDESCR descr;
        std::string expected; // label and identification, or empty
    };
    // Record types 0x81, 0x82 and 0x83 each know only some kinds. Kind 8 under 0x81, kind 3 under
    // 0x82, kind 2 under 0x83, and any kind under type 0x50 give no text at all.
    Case cases[] = {
        {0x81, byText(0, "Default Preview"), "Quorvane Synth:\n\n[Default Preview]"},
        {0x81, byText(4, "C:\\Vst\\a.dll"), "VST Instrument:\n\n[C:\\Vst\\a.dll]"},
        {0x81, byGuid(5), "DXi:\n\n[" + guid + "]"},
        {0x81, byText(6, "Bank"), "DLS Soft Synth:\n\n[Bank]"},
        {0x81, byText(7, "Port 1"), "MIDI Out Port:\n\n[Port 1]"},
        {0x82, byText(0, "Reverb"), "Quorvane Audio Effect:\n\n[Reverb]"},
        {0x82, byText(1, "fx.dll"), "VST Audio Effect:\n\n[fx.dll]"},
        {0x82, byGuid(2), "DirectX Audio Filter:\n\n[" + guid + "]"},
        {0x83, byText(0, "Arp"), "Quorvane Audio Effect:\n\n[Arp]"},
        {0x83, byGuid(1), "MFX Plug-in:\n\n[" + guid + "]"},
        {0x81, byText(8, "x"), ""},
        {0x82, byText(3, "x"), ""},
        {0x83, byText(2, "x"), ""},
        {0x50, byText(0, "x"), ""},
    };
    // A known pair is wrapped as "Can't load ", the label, and "\n\nContinue anyway?". An unknown
    // pair must come back as an empty string, so no question could be built from it.
    for (const Case &c : cases) {
        const std::string text = CantLoadText(c.type, &c.descr);
        if (c.expected.empty())
            EXPECT_EQ(text, "") << int(c.type) << " " << c.descr.kind;
        else
            EXPECT_EQ(text, "Can't load " + c.expected + "\n\nContinue anyway?");
    }
}

TEST(CantLoad, YesContinuesNoStopsAndAnUnaskedCombinationAnswersNo)
{
    int shown = 0;
    int answer = IDYES;
    // The hook stands in for the message box: it counts each question, checks the Yes/No question
    // style and returns the answer chosen so far.
    setMessageBoxHook([&](HWND, const char *, const char *, UINT type) {
        ++shown;
        EXPECT_EQ(type, UINT(MB_YESNO | MB_ICONQUESTION));
        return answer;
    });
    const PORTDESCR synth = byText(3, "Missing");
    // Starts from an empty reason, so the Yes case can show that nothing was recorded.
    ClearErrorReason();
    EXPECT_EQ(CantLoadQuestion(0x81, &synth), 1);
    EXPECT_EQ(TakeErrorReason(), "") << "a Yes goes on";
    answer = IDNO;
    EXPECT_EQ(CantLoadQuestion(0x81, &synth), 0);
    // Kind 3 under type 0x81 is asked with the label "Quorvane Synth". No returns 0 and records a
    // one-line reason.
    EXPECT_EQ(TakeErrorReason(), "Can't load Quorvane Synth [Missing].");
    // What the module said of itself follows.
    SetErrorReason("Missing.dll does not load: The file was not found.");
    // A reason already set is kept, after a newline, below the "Can't load" line.
    EXPECT_EQ(CantLoadQuestion(0x81, &synth), 0);
    EXPECT_EQ(TakeErrorReason(),
              "Can't load Quorvane Synth [Missing].\nMissing.dll does not load: The file was not found.");
    const PORTDESCR odd = byText(9, "x");
    // Kind 9 has no label: the answer is 0 without a question, so only three questions were shown
    // in all.
    EXPECT_EQ(CantLoadQuestion(0x81, &odd), 0);
    setMessageBoxHook({});
    EXPECT_EQ(shown, 3);
}

} // namespace
