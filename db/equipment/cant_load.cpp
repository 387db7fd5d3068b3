/*
 * Turns a stored port or effect that could not be created into a Yes/No question for the user. The
 * record type and the descriptor's kind are looked up in kLabels, which gives the label to show
 * and whether the descriptor's data is shown as text or as a GUID. CantLoadQuestion asks the
 * question and, on No, leaves why the load stopped as the thread's error reason. Pairs missing
 * from the table, or a null descriptor, give no question.
 */
#include "db/equipment/cant_load.h"

#include "base/error_reason.h"
#include "base/message_box.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace Quorvane {

namespace {

enum class Identification { Text, Guid };

// One table row: a record type and descriptor kind pair, the label shown for it and how its data
// names the module.
struct Label {
    uint8_t type;
    long kind;
    const char *label;
    Identification by;
};

const Label kLabels[] = {
    {0x81, 0, "Quorvane Synth", Identification::Text},
    {0x81, 1, "Quorvane Synth", Identification::Text},
    {0x81, 2, "Quorvane Synth", Identification::Text},
    {0x81, 3, "Quorvane Synth", Identification::Text},
    {0x81, 4, "VST Instrument", Identification::Text},
    {0x81, 5, "DXi", Identification::Guid},
    // A DLS synthesizer is named by its data string.
    {0x81, 6, "DLS Soft Synth", Identification::Text},
    {0x81, 7, "MIDI Out Port", Identification::Text},
    {0x82, 0, "Quorvane Audio Effect", Identification::Text},
    {0x82, 1, "VST Audio Effect", Identification::Text},
    {0x82, 2, "DirectX Audio Filter", Identification::Guid},
    {0x83, 0, "Quorvane Audio Effect", Identification::Text},
    {0x83, 1, "MFX Plug-in", Identification::Guid},
};

std::string dataText(const PORTDESCR &d)
{
    if (!d.data || d.dataSize <= 0)
        return {};
    const char *text = static_cast<const char *>(d.data);
    // Reads at most dataSize bytes and stops at the first zero byte, so data with no terminator is
    // still bounded.
    return std::string(text, strnlen(text, size_t(d.dataSize)));
}

std::string guidText(const PORTDESCR &d)
{
    // Shorter or missing data gives an empty identifier, which the question shows as "[]".
    if (!d.data || d.dataSize < long(sizeof(GUID)))
        return {};
    GUID g;
    std::memcpy(&g, d.data, sizeof(g));
    char text[40];
    // The braced form is 38 characters, so it fits in 40 with the terminator.
    std::snprintf(text, sizeof(text), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

} // namespace

namespace {

// What did not load: its label and how it is known; false for a combination
// that is not asked about.
bool whatDidNotLoad(uint8_t recordType, const PORTDESCR *descriptor, std::string &label, std::string &id)
{
    if (!descriptor)
        return false;
    // The first row that matches both type and kind wins.
    for (const Label &l : kLabels) {
        if (l.type != recordType || l.kind != descriptor->kind)
            continue;
        label = l.label;
        id = l.by == Identification::Guid ? guidText(*descriptor) : dataText(*descriptor);
        return true;
    }
    return false;
}

} // namespace

std::string CantLoadText(uint8_t recordType, const PORTDESCR *descriptor)
{
    std::string label, id;
    if (!whatDidNotLoad(recordType, descriptor, label, id))
        return {};
    return "Can't load " + label + ":\n\n[" + id + "]\n\nContinue anyway?";
}

int CantLoadQuestion(uint8_t recordType, const PORTDESCR *descriptor)
{
    std::string label, id;
    if (!whatDidNotLoad(recordType, descriptor, label, id))
        return 0;
    const std::string text = CantLoadText(recordType, descriptor);
    if (showMessageBox(nullptr, text.c_str(), "Stavrund", MB_YESNO | MB_ICONQUESTION) == IDYES)
        return 1;
    // The load stops here: its caller can tell why, with what the module
    // said of itself.
    const std::string told = TakeErrorReason();
    // Example: for type 0x81 and kind 5 the reason reads "Can't load DXi [{...}]." and then, on a
    // new line, whatever reason was left before; TakeErrorReason takes that reason so it is not
    // reported twice.
    SetErrorReason("Can't load " + label + " [" + id + "]." + (told.empty() ? "" : "\n" + told));
    return 0;
}

} // namespace Quorvane
