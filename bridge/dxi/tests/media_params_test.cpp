/*
 * Tests the DXi bridge's media-parameter support in two layers. CBridgeParamEnvelope is tested
 * first on its own: how outside values become internal ones for each parameter type, how each
 * curve is sampled, how a set value or a capture outranks the envelope, and how segments are
 * sorted, deduplicated, flushed and dropped once passed. CBridgeMediaParams is then tested as the
 * filter holds it, through its single parameter, its one time format, envelope routing, change
 * points and the property page's callbacks. Envelope tests call AddSegments or Flush first and
 * then ValueAt before reading GetParam, since a value is only taken at ValueAt.
 */
#include "bridge/dxi/bridge_media_params.h"

#include "bridge/common/tests/recorder_fixture.h"
#include "testing/realtime_counters.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <string>

using namespace Halvorin;

namespace {

// Builds a segment from a zero-filled struct, so fields the tests never set, such as flags, stay
// zero; times are REFERENCE_TIME in 100 ns units.
MP_ENVELOPE_SEGMENT segment(REFERENCE_TIME start, REFERENCE_TIME end, float from, float to,
                            MP_CURVE_TYPE curve)
{
    MP_ENVELOPE_SEGMENT s = {};
    s.rtStart = start;
    s.rtEnd = end;
    s.valStart = from;
    s.valEnd = to;
    s.iCurve = curve;
    return s;
}

// Outside range 0 to 10 with neutral 5 and internal range 0 to 1, so a float's outside value v
// becomes v / 10 internally; the other tests change only the type or internal bounds.
ParamDescription floatDescription()
{
    ParamDescription d = {};
    d.info.mpType = MPT_FLOAT;
    d.info.mpdMinValue = 0.0f;
    d.info.mpdMaxValue = 10.0f;
    d.info.mpdNeutralValue = 5.0f;
    d.internalMin = 0.0f;
    d.internalMax = 1.0f;
    return d;
}

TEST(ParamEnvelope, InternalValuesByType)
{
    CBridgeParamEnvelope floats(floatDescription());
    EXPECT_FLOAT_EQ(floats.Internal(2.5f), 0.25f);
    EXPECT_FLOAT_EQ(floats.Outside(0.25f), 2.5f);
    // With internalMax 100 an integer maps 2.345 to 23.45 and 2.355 to 23.55, which must round to
    // 23 and 24.
    ParamDescription integer = floatDescription();
    integer.info.mpType = MPT_INT;
    integer.internalMax = 100.0f;
    CBridgeParamEnvelope ints(integer);
    EXPECT_EQ(ints.Internal(2.345f), 23.0f) << "23.45 rounds down";
    EXPECT_EQ(ints.Internal(2.355f), 24.0f);
    // A boolean keeps the 0 to 10 outside range but is not scaled by it: 0.5 and up gives 1, below
    // gives 0, and Outside(1) stays 1.
    ParamDescription boolean = floatDescription();
    boolean.info.mpType = MPT_BOOL;
    CBridgeParamEnvelope bools(boolean);
    EXPECT_EQ(bools.Internal(0.5f), 1.0f);
    EXPECT_EQ(bools.Internal(0.49f), 0.0f);
    EXPECT_EQ(bools.Outside(1.0f), 1.0f);
    // Before any segment or ValueAt the value is the neutral 5, and with no segments the set value
    // is in force.
    EXPECT_FLOAT_EQ(floats.GetParam(), 5.0f) << "the neutral value to start";
    EXPECT_TRUE(floats.Overriding());
}

TEST(ParamEnvelope, CurvesBetweenASegmentsEnds)
{
    const struct {
        MP_CURVE_TYPE curve;
        float at25; // the outside value a quarter of the way
    } cases[] = {
        {MP_CURVE_JUMP, 2.0f},
        {MP_CURVE_LINEAR, 4.0f},    // 2 + 0.25 x 8
        {MP_CURVE_SQUARE, 2.5f},    // 2 + 0.0625 x 8
        {MP_CURVE_INVSQUARE, 5.5f}, // 10 - 0.5625 x 8
    };
    for (const auto &c : cases) {
        CBridgeParamEnvelope envelope(floatDescription());
        // A segment from 1000 to 2000 sampled at 1250 is a quarter of the way, which the table's
        // values are worked from.
        const MP_ENVELOPE_SEGMENT s = segment(1000, 2000, 2.0f, 10.0f, c.curve);
        envelope.AddSegments(1, &s, 0.0);
        envelope.ValueAt(1250);
        EXPECT_FLOAT_EQ(envelope.GetParam(), c.at25) << c.curve;
        EXPECT_FALSE(envelope.Overriding());
        envelope.ValueAt(5000);
        EXPECT_FLOAT_EQ(envelope.GetParam(), 10.0f) << "past the end: its end value";
    }
    CBridgeParamEnvelope sine(floatDescription());
    const MP_ENVELOPE_SEGMENT s = segment(0, 1000, 0.0f, 10.0f, MP_CURVE_SINE);
    sine.AddSegments(1, &s, 0.0);
    sine.ValueAt(500);
    // A sine segment leaves the envelope without a valid value rather than giving one.
    EXPECT_FALSE(sine.Valid()) << "no sine value";
}

TEST(ParamEnvelope, AValueSetOverridesUntilTheEnvelopeSpeaks)
{
    CBridgeParamEnvelope envelope(floatDescription());
    envelope.SetParam(7.0f);
    EXPECT_FLOAT_EQ(envelope.GetParam(), 7.0f);
    envelope.ValueAt(100); // no segment: unchanged
    EXPECT_FLOAT_EQ(envelope.GetParam(), 7.0f);
    // A flat segment at 1: once ValueAt lands inside it, the envelope replaces the value 7 set
    // before.
    const MP_ENVELOPE_SEGMENT s = segment(1000, 2000, 1.0f, 1.0f, MP_CURVE_JUMP);
    envelope.AddSegments(1, &s, 0.0);
    envelope.ValueAt(1500);
    EXPECT_FLOAT_EQ(envelope.GetParam(), 1.0f);
    // While capturing, SetParam wins over a segment that covers the time asked.
    envelope.SetCapturing(true);
    envelope.SetParam(3.0f);
    envelope.ValueAt(1600);
    EXPECT_FLOAT_EQ(envelope.GetParam(), 3.0f) << "a capture holds the set value";
}

TEST(ParamEnvelope, SegmentsAreSortedAndFlushedByOverlap)
{
    CBridgeParamEnvelope envelope(floatDescription());
    const MP_ENVELOPE_SEGMENT segments[] = {
        segment(3000, 4000, 0, 1, MP_CURVE_JUMP),
        segment(1000, 2000, 0, 1, MP_CURVE_JUMP),
        segment(1000, 2000, 0, 1, MP_CURVE_JUMP),
    };
    // The segments arrive out of order and one is an exact copy: they are sorted by start, and
    // only the copy is dropped.
    envelope.AddSegments(3, segments, 0.0);
    std::vector<MP_ENVELOPE_SEGMENT> kept = envelope.Segments();
    ASSERT_EQ(kept.size(), 2u) << "an exact duplicate goes";
    EXPECT_EQ(kept[0].rtStart, 1000);
    // Flushing 1500 to 2500 removes the 1000 to 2000 segment because it overlaps the span, even
    // though it is not inside it; 3000 to 4000 stays.
    envelope.Flush(1500, 2500, 0.0);
    kept = envelope.Segments();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rtStart, 3000);
    envelope.Flush(0, 5000, 0.0);
    EXPECT_TRUE(envelope.Segments().empty());
    // Once no segment is left, a set value is in force again.
    EXPECT_TRUE(envelope.Overriding());
}

// The host's segments go in while the streaming thread takes values under
// the envelope's lock: they are sorted, and the longer list made room for,
// with the lock free, each time the list grows; under it they are merged in
// order, those held first where starts are equal.
TEST(ParamEnvelope, SegmentsAddedTakeNothingFromTheHeapUnderTheLock)
{
    CBridgeParamEnvelope envelope(floatDescription());
    testing_support::LockedAllocations heap;
    std::vector<MP_ENVELOPE_SEGMENT> kept;
    {
        testing_support::RealTimeCounter counter;
        // The watch records each allocation and whether the envelope's lock was held by this
        // thread when it happened.
        testing_support::AllocationLockWatch watch(counter, heap,
                                                   [&envelope] { return envelope.LockHeldHere(); });
        // Batches from late to early, each starting where another did.
        for (int batch : {1, 8, 64}) {
            std::vector<MP_ENVELOPE_SEGMENT> segments;
            // Each batch is built from its latest start down to 0, so AddSegments must sort it
            // before merging.
            for (int i = batch - 1; i >= 0; --i)
                segments.push_back(
                    segment(1000 * i, 1000 * i + 500, static_cast<float>(batch), 1, MP_CURVE_JUMP));
            envelope.AddSegments(static_cast<DWORD>(segments.size()), segments.data(), 0.0);
            // ValueAt between batches takes values under the lock as the list grows.
            envelope.ValueAt(0);
        }
        kept = envelope.Segments();
    }
    // More than three allocations shows the growth was seen at all, so zero under the lock means
    // something.
    EXPECT_GT(heap.allocations, 3);
    EXPECT_EQ(heap.underLock, 0) << "of " << heap.allocations;
    // 1 + 8 + 64 segments; none are exact copies, since valStart carries the batch size.
    ASSERT_EQ(kept.size(), 73u);
    // Start 0 came with every batch, start 1000 with the last two: the
    // segments held come first.
    EXPECT_EQ(kept[0].valStart, 1.0f);
    EXPECT_EQ(kept[1].valStart, 8.0f);
    EXPECT_EQ(kept[2].valStart, 64.0f);
    EXPECT_EQ(kept[3].rtStart, 1000);
    EXPECT_EQ(kept[3].valStart, 8.0f);
    EXPECT_EQ(kept[4].valStart, 64.0f);
    for (size_t i = 1; i < kept.size(); ++i)
        EXPECT_LE(kept[i - 1].rtStart, kept[i].rtStart) << i;
}

TEST(ParamEnvelope, SegmentsThatThePastHasOvertakenGo)
{
    CBridgeParamEnvelope envelope(floatDescription());
    const MP_ENVELOPE_SEGMENT first[] = {segment(0, 1000, 0, 1, MP_CURVE_JUMP),
                                         segment(2000, 3000, 0, 1, MP_CURVE_JUMP)};
    envelope.AddSegments(2, first, 0.0);
    // Both held segments are now in the past when the late one is added.
    envelope.ValueAt(5000);
    const MP_ENVELOPE_SEGMENT late = segment(2500, 2600, 0, 1, MP_CURVE_JUMP);
    envelope.AddSegments(1, &late, 0.0);
    const std::vector<MP_ENVELOPE_SEGMENT> kept = envelope.Segments();
    ASSERT_EQ(kept.size(), 1u) << "what lies before the segment holding 2500 (the new one) is dropped";
    EXPECT_EQ(kept[0].rtStart, 2500);
}

// The media-parameter object, as the filter holds it.
class MediaParamsTest : public ::testing::Test {
protected:
    halvorin_test::Recorder recorder;
    CBridgeMediaParams *params = nullptr;
    void SetUp() override
    {
        // The recorder must be ready before the object is built; it is built with no outer object
        // and deleted in TearDown.
        ASSERT_TRUE(recorder.Ready());
        params = new CBridgeMediaParams(nullptr);
    }
    void TearDown() override { delete params; }
};

TEST_F(MediaParamsTest, EnabledIsTheOneParameter)
{
    DWORD count = 0;
    EXPECT_EQ(params->GetParamCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    MP_PARAMINFO info;
    // Fills the struct with a non-zero pattern, so a field the call left unset would not pass as
    // 0, 1 or an empty string.
    std::memset(&info, 0xCC, sizeof info);
    ASSERT_EQ(params->GetParamInfo(0, &info), S_OK);
    EXPECT_EQ(info.mpType, MPT_BOOL);
    EXPECT_EQ(info.mopCaps, 0x0Fu);
    EXPECT_EQ(info.mpdMinValue, 0.0f);
    EXPECT_EQ(info.mpdMaxValue, 1.0f);
    EXPECT_EQ(info.mpdNeutralValue, 1.0f);
    EXPECT_STREQ(info.szLabel, L"Enabled");
    EXPECT_STREQ(info.szUnitText, L"");
    EXPECT_EQ(params->GetParamInfo(1, &info), E_INVALIDARG);
    EXPECT_EQ(params->GetParamInfo(0, nullptr), E_POINTER);

    WCHAR *text = nullptr;
    ASSERT_EQ(params->GetParamText(0, &text), S_OK);
    // Seven letters, the label's end, the empty unit's end, then the final end from the literal:
    // ten wide characters, all compared.
    const WCHAR expected[] = L"Enabled\0\0";
    EXPECT_EQ(std::memcmp(text, expected, sizeof expected), 0) << "label, unit, end";
    CoTaskMemFree(text);
    EXPECT_EQ(params->GetParamText(1, &text), E_INVALIDARG);
    EXPECT_EQ(params->GetParamText(0, nullptr), E_POINTER);

    float value = -1.0f;
    EXPECT_EQ(params->GetParam(0, &value), S_OK);
    EXPECT_EQ(value, 1.0f);
    // Index 1 is answered as well, with 0; only from 2 is an index rejected.
    EXPECT_EQ(params->GetParam(1, &value), S_OK);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(params->GetParam(2, &value), E_INVALIDARG);
    EXPECT_EQ(params->GetParam(0, nullptr), E_POINTER);
    EXPECT_EQ(params->SetParam(2, 0.0f), E_INVALIDARG);
    // 0.2 is below the boolean's 0.5 threshold, so it reads back as 0.
    EXPECT_EQ(params->SetParam(0, 0.2f), S_OK);
    params->GetParam(0, &value);
    EXPECT_EQ(value, 0.0f) << "a boolean";
}

TEST_F(MediaParamsTest, OneTimeFormat)
{
    DWORD count = 0;
    EXPECT_EQ(params->GetNumTimeFormats(&count), S_OK);
    EXPECT_EQ(count, 1u);
    GUID format = GUID_NULL;
    EXPECT_EQ(params->GetSupportedTimeFormat(0, &format), S_OK);
    EXPECT_EQ(format, GUID_BridgeTimeReference);
    EXPECT_EQ(params->GetSupportedTimeFormat(1, &format), E_INVALIDARG);
    EXPECT_EQ(params->GetSupportedTimeFormat(0, nullptr), E_POINTER);
    MP_TIMEDATA data = 5;
    EXPECT_EQ(params->GetCurrentTimeFormat(&format, &data), S_OK);
    EXPECT_EQ(params->GetCurrentTimeFormat(nullptr, &data), E_POINTER);
    EXPECT_EQ(params->SetTimeFormat(GUID_BridgeTimeReference, 0), S_OK);
    EXPECT_EQ(params->SetTimeFormat(GUID_NULL, 0), E_INVALIDARG);
}

TEST_F(MediaParamsTest, EnvelopesGoToEnabled)
{
    MP_ENVELOPE_SEGMENT s = segment(0, 100, 0, 1, MP_CURVE_LINEAR);
    EXPECT_EQ(params->AddEnvelope(1, 1, &s), E_INVALIDARG);
    // A count of zero succeeds even with a null pointer; a non-zero count with null does not.
    EXPECT_EQ(params->AddEnvelope(0, 0, nullptr), S_OK) << "nothing to add";
    EXPECT_EQ(params->AddEnvelope(0, 1, nullptr), E_POINTER);
    EXPECT_EQ(params->AddEnvelope(0xFFFFFFFF, 1, &s), S_OK) << "all envelopes";
    EXPECT_TRUE(params->Envelope(0).HasSegments());
    EXPECT_EQ(params->FlushEnvelope(0, 100, 0), E_INVALIDARG) << "start after end";
    EXPECT_EQ(params->FlushEnvelope(1, 0, 100), E_INVALIDARG);
    EXPECT_EQ(params->FlushEnvelope(0, 0, 100), S_OK);
    EXPECT_FALSE(params->Envelope(0).HasSegments());
}

TEST_F(MediaParamsTest, ChangePointsEveryStepAndAtTheSegmentsEnds)
{
    EXPECT_TRUE(params->ChangePoints(0, 4096).empty()) << "no envelope, no points";
    params->SetSampleRate(44100.0);
    MP_ENVELOPE_SEGMENT s = segment(100000, 500000, 0, 1, MP_CURVE_LINEAR);
    ASSERT_EQ(params->AddEnvelope(0, 1, &s), S_OK);
    // The segment runs 10 ms to 50 ms, that is samples 441 to 2205 at 44.1 kHz. Steps of 882
    // samples give 0, 882, 1764, 2646 and 3528, and the two ends add 441 and 2205.
    EXPECT_EQ(params->ChangePoints(0, 4096), (std::vector<int64_t>{0, 441, 882, 1764, 2205, 2646, 3528}));
    // Of those points only 1764 lies from 1000 up to, but not including, 2000.
    EXPECT_EQ(params->ChangePoints(1000, 2000), (std::vector<int64_t>{1764}));
    params->SetSampleRate(48000.0);
    // At 48 kHz a step is 960 and the start is 480; the end, 2400, lies past 1000.
    EXPECT_EQ(params->ChangePoints(0, 1000), (std::vector<int64_t>{0, 480, 960})) << "960 samples a step";
}

// A page's callbacks: the values set here, then passed on.
class UiCallback : public IParamsUICallback {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE ParamsBeginCapture(DWORD *, DWORD) override
    {
        return calls.push_back("begin"), S_OK;
    }
    HRESULT STDMETHODCALLTYPE ParamsChanged(DWORD *, DWORD, MP_DATA *) override
    {
        // S_FALSE lets the test tell the callback's answer apart from the object's own S_OK.
        return calls.push_back("changed"), S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE ParamsEndCapture(DWORD *, DWORD) override
    {
        return calls.push_back("end"), S_OK;
    }
    ULONG references = 1;
    std::vector<std::string> calls;
};

TEST_F(MediaParamsTest, PageCallbacksSetTheValuesAndArePassedOn)
{
    DWORD indexes[] = {0};
    MP_DATA values[] = {0.0f};
    EXPECT_EQ(params->ParamsBeginCapture(indexes, 1), S_OK) << "nobody to pass it on to";
    UiCallback callback;
    ASSERT_EQ(params->SetParamsUICallback(&callback), S_OK);
    // Keeping the callback adds one reference; setting null later gives it back.
    EXPECT_EQ(callback.references, 2u);
    EXPECT_EQ(params->ParamsChanged(indexes, 1, values), S_FALSE) << "the kept callback's answer";
    float enabled = -1.0f;
    params->GetParam(0, &enabled);
    EXPECT_EQ(enabled, 0.0f);
    EXPECT_EQ(params->ParamsEndCapture(indexes, 1), S_OK);
    DWORD bad[] = {0, 7};
    MP_DATA two[] = {1.0f, 1.0f};
    EXPECT_EQ(params->ParamsChanged(bad, 2, two), E_INVALIDARG);
    // The begin came before the callback was set, and the failing change with index 7 stops before
    // it is passed on.
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"changed", "end"})) << "a failure is not passed on";
    ASSERT_EQ(params->SetParamsUICallback(nullptr), S_OK);
    EXPECT_EQ(callback.references, 1u);
}

} // namespace
