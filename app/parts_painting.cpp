// The parts list painted with the drawing kit's shared objects.
#include "app/parts_window.h"

#include "app/files/result_commands.h"
#include "app/options/output_strip.h"
#include "app/parts_texts.h"
#include "app/parts_song.h"
#include "data/lock.h"
#include "data/meff_chain.h"
#include "data/track_midi.h"
#include "data/music_text.h"
#include "gui/draw/gui_context.h"
#include "gui/draw/shared_objects.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace Quorvane {

namespace {

// Text alignment of the drawing kit: horizontal in bits 0-1, vertical in
// bits 2-3 (0 start, 1 centre, 2 end).
constexpr unsigned long kLeft = 0 | 1 << 2;
// Every alignment here centres vertically (1 << 2 is 4), so kLeft is 4, kCentre 5 and kRight 6,
// and only the horizontal bits tell them apart.
constexpr unsigned long kCentre = 1 | 1 << 2;
constexpr unsigned long kRight = 2 | 1 << 2;
// Shared pens and gradients of the drawing kit.
constexpr long kGridPen = 3;
// Index of the shared gradient that paintParts stretches from x 0 to the client's right edge at
// kHeaderTop.
constexpr long kHeaderGradient = 15;

// Draws through the context. When it has a log, it records each non-empty text with its box and
// the font index last chosen through font(); the log does not see a font selected on c directly.
class Painter {
public:
    Painter(CGUIContext &context, std::vector<PaintedText> *log) : c(context), log_(log) {}
    // Fills the whole rectangle, then frames it with the grid pen at r - 1 and b - 1, so a box (6,
    // 30, 32, 56) gets its outline on x 6..31 and y 30..55.
    void box(long l, long t, long r, long b, const RGBACOLOR *fill = nullptr)
    {
        if (fill)
            c.FillQuad(QUAD(l, t, r, b), fill);
        c.SelectPen(&sharedPen, kGridPen);
        c.DrawQuad(QUAD(l, t, r - 1, b - 1));
    }
    void font(long index)
    {
        c.SelectFont(&sharedFont, index);
        // Kept so that text() can log which font each text was drawn in.
        font_ = index;
    }
    // A text in a box, kept two pixels from the box's frame.
    void label(long l, long t, long r, long b, const char *text, unsigned long align = kCentre)
    {
        this->text(RECT{l + 2, t + 2, r - 2, b - 2}, text, align);
    }
    // A text in the box it gets, noted in the log when one is kept.
    void text(const RECT &box, const std::string &text, unsigned long align)
    {
        c.DrawTextA(QUAD(box.left, box.top, box.right, box.bottom), align, 0, text.c_str(), -1);
        // Empty texts are still drawn but are left out of the log.
        if (log_ && !text.empty())
            log_->push_back({box, font_, text});
    }
    // A fitted text in its font (the panel's after): one line in the whole
    // box, or lines of 12 pixels centred in it together.
    void lines(const RECT &box, const PartsText &fitted, unsigned long align)
    {
        constexpr long kLineHeight = 12;
        font(fitted.font);
        const long count = static_cast<long>(fitted.lines.size());
        if (count == 1)
            text(box, fitted.lines[0], align);
        // Centres the block of lines: a box from y 6 to 28 with two lines gives first = (6 + 28 -
        // 24) / 2 = 5, so the lines sit at 5..17 and 17..29.
        const long first = (box.top + box.bottom - kLineHeight * count) / 2;
        // The count > 1 test keeps a single line from being drawn twice; a fitted text with no
        // lines draws nothing.
        for (long i = 0; count > 1 && i < count; ++i) {
            const long top = first + i * kLineHeight;
            text(RECT{box.left, top, box.right, top + kLineHeight}, fitted.lines[static_cast<size_t>(i)],
                 align);
        }
        // Goes back to the panel font whatever font the fit chose, so labels drawn afterwards do
        // not inherit the little font.
        font(kPanelFont);
    }

    // The preset cell "P" and the dock cell ("D" docked, "F" floating) of a
    // drummer row or of the output row.
    void presetAndDock(long W, long top, long bottom, bool docked)
    {
        // Both cells sit at fixed offsets from the name column's width W, the same columns the
        // header's P and D labels use.
        box(W + 90, top, W + 116, bottom, &colWhite);
        label(W + 90, top, W + 116, bottom, "P");
        box(W + 116, top, W + 142, bottom, docked ? &colWhite : &colEdit1);
        label(W + 116, top, W + 142, bottom, docked ? "D" : "F");
    }

    // A frame of one of the list's pictures, centred in the box.
    void image(CGUIImage &table, long slot, long frame, long l, long t, long r, long b)
    {
        long width = 0, height = 0;
        table.GetImageSize(slot, width, height);
        // Centres by halving the room the image leaves: a frame 20 pixels wide in a box from W +
        // 382 to W + 408 is drawn at W + 385.
        c.DrawImage(&table, slot, frame, (l + r - width) / 2, (t + b - height) / 2);
    }

    // Public so that paintParts can fill quads and draw images straight on the context, alongside
    // the painter's own calls.
    CGUIContext &c;

private:
    std::vector<PaintedText> *log_;
    long font_ = kPanelFont;
};

} // namespace

// Paints into the double buffer and shows it with Flash only when Prepare succeeds; the buffer
// goes back through TryDestroyDoubleBuffer in either case.
void PartsWindow::paint(HDC dc, const RECT &client)
{
    CGUIContext screen(dc);
    CGUIContext *buffer = screen.TryCreateDoubleBuffer();
    if (buffer->Prepare()) {
        paintParts(*buffer, client);
        screen.Flash(buffer);
        buffer->Unprepare();
    }
    screen.TryDestroyDoubleBuffer(buffer);
}

// Paints back to front: background and header gradient, the part grid, the drummer header and
// rows, the output row, levels and sliders, the buttons, and last the mouse's frame, so that frame
// lies over everything else. Every column right of the name column is an offset from W.
void PartsWindow::paintParts(CGUIContext &c, const RECT &client)
{
    const long W = options_.nameWidth;
    Painter p(c, paintedTexts_);
    c.FillQuad(QUAD(client.left, client.top, client.right, client.bottom), &colLtGray);
    c.DrawHorzGradient(&sharedGradient, kHeaderGradient, 0, kHeaderTop, client.right);
    p.font(kPanelFont);
    c.SelectFontColor(&colBlack);

    p.label(6, 6, 84, 28, "Parts");
    // Parts are laid out three to a row in square cells of kRowHeight: part 4 lands in column 4 %
    // 3 = 1 and row 4 / 3 = 1.
    for (int part = 0; part < kPartCount; ++part) {
        const long left = 6 + (part % 3) * kRowHeight, top = kRowsTop + (part / 3) * kRowHeight;
        // The current part's colour wins over the selected part's, so a part that is both shows as
        // current.
        p.box(left, top, left + kRowHeight, top + kRowHeight,
              part == current_    ? &colSlctTrMeas
              : part == selected_ ? &colBkgndPattern
                                  : &colWhite);
        char label[16];
        // With the notes option the cell shows the part's note name from GetNoteText; otherwise it
        // shows the part's 1-based number.
        if (options_.notes)
            GetNoteText(part, label, 0, 0, 0);
        else
            std::snprintf(label, sizeof(label), "%d", part + 1);
        p.label(left, top, left + kRowHeight, top + kRowHeight, label);
        // The playing mark goes only on the selected part, two pixels inside the cell's top-left
        // corner.
        if (part == selected_ && IsPlaying())
            c.DrawImage(&images_.Table(), PartsImages::kMarks, kMarkPlaying, left + 2, top + 2);
    }

    const RECT drummers = DrummersHeaderBox(static_cast<int>(W));
    p.lines(drummers, FitInPanelFonts("Drummers", drummers), kLeft);
    p.label(W + 90, 6, W + 116, 28, "P");
    p.label(W + 116, 6, W + 142, 28, "D");
    p.label(W + 142, 6, W + 168, 28, "M");
    // One header cell per measure: when the current part is 4 measures long, cells 1..4 are
    // patterned and cells 5..8 are dark grey.
    for (int m = 0; m < kMaxPartMeasures; ++m) {
        const long left = W + 168 + m * kRowHeight;
        p.box(left, 6, left + kRowHeight, 28, m < lengths_[current_] ? &colBkgndPattern : &colDkGray);
        char label[4];
        std::snprintf(label, sizeof(label), "%d", m + 1);
        p.label(left, 6, left + kRowHeight, 28, label);
    }
    // All names are gathered before any row is drawn, because FitDrummerRows picks one font for
    // all labels together. A row gets null when the song is not built or the element is missing.
    std::vector<const char *> names;
    for (int row = 0; row < kDrummerElements; ++row) {
        CMEffElem *elem = built_ ? PartElement(song_, current_, row) : nullptr;
        names.push_back(elem ? elem->GetName() : nullptr);
    }
    const DrummerRowTexts labels = FitDrummerRows(names, static_cast<int>(W));
    for (int row = 0; row < kDrummerElements; ++row) {
        CMEffElem *elem = built_ ? PartElement(song_, current_, row) : nullptr;
        const long top = kRowsTop + row * kRowHeight, bottom = top + kRowHeight;
        p.box(90, top, W + 90, bottom, row == frontEditor_ ? &colBkgndTrMeas : &colWhite);
        // The row's fitted label goes in as a one-line text, in the font chosen for all rows.
        p.lines(DrummerLabelBox(row, static_cast<int>(W)), {labels.font, {labels.labels[row]}}, kLeft);
        p.presetAndDock(W, top, bottom, docked_[row] != 0);
        // A row counts as muted only when its element exists and is inactive; an empty row shows
        // no M.
        const bool muted = elem && !elem->IsActive();
        p.box(W + 142, top, W + 168, bottom, muted ? &colEdit : &colWhite);
        p.label(W + 142, top, W + 168, bottom, muted ? "M" : "");
        for (int m = 0; m < kMaxPartMeasures; ++m) {
            const long left = W + 168 + m * kRowHeight;
            p.box(left, top, left + kRowHeight, bottom, m < lengths_[current_] ? &colWhite : &colDkGray);
        }
        // A fill drummer's region, from its layout's first to its last tick.
        if (row > 0) {
            // Row 0 has no fill region. For the other rows, params[0] and the measure and fill
            // bounds give a pixel span over the current part's measures, drawn 4 pixels below the
            // row's top and 5 above its bottom.
            const FillMirror &fill = drummers_.Mirror(current_, row);
            const PixelSpan span = FillRegionSpan(
                {fill.params[0], fill.measureStart, fill.measureEnd, fill.fillStart, fill.fillEnd},
                lengths_[current_], static_cast<int>(W));
            if (!span.empty())
                c.FillQuad(QUAD(span.left, top + 4, span.right - 1, bottom - 5), &colEdit1);
        }
        // The row's marker is an 8-pixel square at 9..17 inside its measure cell; a marker outside
        // 0..7 matches no cell and draws nothing.
        for (int m = 0; m < kMaxPartMeasures; ++m)
            if (m == markers_[row]) {
                const long left = W + 168 + m * kRowHeight;
                c.FillQuad(QUAD(left + 9, top + 9, left + 17, top + 17), &colLevelMnFill);
            }
    }

    // The output row follows the selected part, while the drummer rows above it follow the current
    // one.
    CTrackMIDI *output = built_ ? PartTrack(song_, selected_) : nullptr;
    IQuorvaneSongTract *tract = built_ ? song_.GetSongTract() : nullptr;
    // The output name box ends at W + 82, where the narrow chooser cell up to W + 90 begins.
    p.box(90, 106, W + 82, 132, &colWhite);
    if (tract && output) {
        const std::string port = OutputPortText(*tract, PartOutput(song_, selected_));
        const RECT name = OutputNameBox(static_cast<int>(W));
        p.lines(name, FitInPanelFonts(port, name), kLeft);
    }
    p.box(W + 82, 106, W + 90, 132, &colLtGray);
    p.image(images_.Table(), PartsImages::kMarks, kMarkChooser, W + 82, 106, W + 90, 132);
    p.presetAndDock(W, 106, 132, docked_[kOutputEditor] != 0);
    for (const OutputFieldPlace &f : OutputFieldPlaces()) {
        p.box(W + f.left, 106, W + f.right, 132, &colWhite);
        // Field boxes are framed even without an output track; only their texts need one.
        if (!output)
            continue;
        // The method's narrow field centres its lines; the others start left.
        const std::string text = OutputFieldText(*output, f.field);
        p.lines(OutputFieldBox(f, static_cast<int>(W)), FitOutputField(f, text),
                f.field == OutputField::BankMethod ? kCentre : kLeft);
    }
    // Both levels stay at 1.0 unless Levels reads them; the tempo bar uses neither.
    float volume = 1.0f, panning = 1.0f;
    const bool audio = built_ && Levels(volume, panning);
    // A stream that plays to no device says so where the levels are read.
    silentShown_ = session_.PlaysSilent();
    // Only one status text is shown, by priority: the engine's holder, then silent play, then the
    // levels. The holder's box W + 385..534 equals the text rectangle that label() makes from W +
    // 383..536 after its two-pixel inset, so all three texts sit in the same place.
    if (!engineHolder_.empty()) {
        const RECT status{W + 385, 6, W + 534, 28};
        p.lines(status, FitInPanelFonts(kEngineHeldBy + ("\"" + engineHolder_ + "\""), status), kCentre);
    } else if (silentShown_) {
        p.label(W + 383, 6, W + 536, 28, kPlaysWithoutSound);
    } else if (audio) {
        const std::string levels = VolumeText(volume) + "   " + PanningText(panning);
        p.label(W + 383, 6, W + 536, 28, levels.c_str());
    }
    const char *const rows[] = {"Vol", "Pan", "Tempo"};
    // After clamping to 0..1, each share maps to a bar of up to 128 pixels. A volume of 1.0 gives
    // a share of 0.5 and a 64-pixel bar; the tempo runs linearly from kMinTempo to kMaxTempo.
    const float shares[] = {volume / 2.0f, panning / 2.0f,
                            (transport_.Tempo() - kMinTempo) / (kMaxTempo - kMinTempo)};
    for (int row = 0; row < 3; ++row) {
        const long top = kRowsTop + row * kRowHeight, bottom = top + kRowHeight;
        p.box(W + 382, top, W + 512, bottom, &colWhite);
        // The volume and pan bars need the audio levels; the tempo bar is drawn regardless.
        if (row == 2 || audio) {
            const long filled = static_cast<long>(std::clamp(shares[row], 0.0f, 1.0f) * 128.0f);
            c.FillQuad(QUAD(W + 383, top + 18, W + 383 + filled, top + 23), &colFillChordNorm);
        }
        p.label(W + 382, top, W + 460, bottom, rows[row], kLeft);
        if (row == 2) {
            char tempo[32];
            std::snprintf(tempo, sizeof(tempo), "%.1f", transport_.Tempo());
            p.label(W + 440, top, W + 512, bottom, tempo, kRight);
        }
        p.box(W + 512, top, W + 538, bottom, &colLtGray);
        p.label(W + 512, top, W + 538, bottom, "D");
    }
    // Copy and drag are greyed as the menu's WAVE entries are.
    const bool result = ResultAvailable(options_.oleMidi != 0, AudioAvailable());
    // Five buttons sit between six edges; the fourth spans 460..512, twice the width of the
    // others. Copy and drag switch to their off images when no result is available.
    const long buttons[] = {result ? kButtonCopy : kButtonCopyOff, result ? kButtonDrag : kButtonDragOff,
                            kButtonMetronome, IsPlaying() ? kButtonStop : kButtonPlay, kButtonLoop};
    const bool lit[] = {false, false, metronome_ != 0, IsPlaying(), loop_ != 0};
    const bool off[] = {!result, !result, false, false, false};
    const long edges[] = {382, 408, 434, 460, 512, 538};
    for (int b = 0; b < 5; ++b) {
        // A greyed button stays grey even when it is lit; lit buttons that are not greyed are
        // patterned.
        p.box(W + edges[b], 106, W + edges[b + 1], 133,
              off[b]   ? &colLtGray
              : lit[b] ? &colBkgndPattern
                       : &colWhite);
        p.image(images_.Table(), PartsImages::kButtons, buttons[b], W + edges[b], 106, W + edges[b + 1], 133);
    }

    // The control the mouse works, framed two pixels wide.
    const PartsHit mode = MouseMode();
    // The frame is four 2-pixel bands drawn inside the area's edges; an empty area draws none.
    const RECT a = PartsControlArea(mode.region, mode.index, W);
    if (!IsRectEmpty(&a)) {
        c.FillQuad(QUAD(a.left, a.top, a.right, a.top + 2), &colSlctTrMeas);
        c.FillQuad(QUAD(a.left, a.bottom - 2, a.right, a.bottom), &colSlctTrMeas);
        c.FillQuad(QUAD(a.left, a.top, a.left + 2, a.bottom), &colSlctTrMeas);
        c.FillQuad(QUAD(a.right - 2, a.top, a.right, a.bottom), &colSlctTrMeas);
    }
}

} // namespace Quorvane
