/*
 * Tests the CDsFilter base through TestFilter: interface identity and reference counts, GetState,
 * clock and stream time, joining a graph, filter info, pin lookup, and the pause, stop and run
 * steps that fan out to pins. FakeGraph and FakeClock only count references and never delete
 * themselves, so a test can read exactly how many references the filter keeps. State tests connect
 * pins through Links with connectAll, clear the filter's shared log, and then compare the logged
 * pin calls against the expected order.
 */
#include "dshow/ds_filter.h"

#include "dshow/tests/test_filters.h"
#include "testing/comes_back.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace {

using namespace ds_test;

// A graph that only answers IMediaEventSink, and counts its references.
struct FakeGraph : IFilterGraph, IMediaEventSink {
    // Starts at 1 as if the test owns one reference; AddRef and Release only move the number, so
    // the object can live on the stack and the count shows what the filter still holds.
    LONG count = 1;
    // When false, QueryInterface refuses IMediaEventSink, which models a graph with no event sink.
    bool withSink = true;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IFilterGraph)
            *out = static_cast<IFilterGraph *>(this);
        else if (iid == IID_IMediaEventSink && withSink)
            *out = static_cast<IMediaEventSink *>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // Each interface handed out raises the count by one, as COM requires, so a filter that
        // queries the sink must release it to leave the count unchanged.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter *, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin *, IPin *, const AM_MEDIA_TYPE *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reconnect(IPin *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Disconnect(IPin *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Notify(LONG, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
};

// A clock standing at a set time.
struct FakeClock : IReferenceClock {
    LONG count = 1;
    // The value GetTime reports; tests set it to derive stream time.
    REFERENCE_TIME now = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *time) override
    {
        *time = now;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
};

class FilterTest : public ::testing::Test {
protected:
    ComScope com;

    // Connects output i of the source to input i of the sink for every i.
    void connectAll(Links &links, TestFilter *source, TestFilter *sink, int pins)
    {
        for (int i = 0; i < pins; ++i) {
            // Both ends propose or accept only the A/X type, so each connection must settle on it;
            // a failed ASSERT_EQ returns from this helper only, not from the calling test.
            source->output(i)->script.proposed = {makeType(kTypeA, kSubX)};
            sink->input(i)->script.accepted = {makeType(kTypeA, kSubX)};
            source->output(i)->script.accepted = {makeType(kTypeA, kSubX)};
            ASSERT_EQ(links.connect(source->output(i), sink->input(i)), S_OK);
        }
    }
};

TEST_F(FilterTest, InterfacesShareTheBaseFilterPointer)
{
    FilterRef filter(new TestFilter(kSourceClass, 1, 0));
    void *base = nullptr, *persist = nullptr, *media = nullptr, *setup = nullptr, *unknown = nullptr;
    ASSERT_EQ(filter->filter()->QueryInterface(IID_IBaseFilter, &base), S_OK);
    ASSERT_EQ(filter->filter()->QueryInterface(IID_IPersist, &persist), S_OK);
    ASSERT_EQ(filter->filter()->QueryInterface(IID_IMediaFilter, &media), S_OK);
    ASSERT_EQ(filter->filter()->QueryInterface(IID_IAMovieSetup, &setup), S_OK);
    ASSERT_EQ(filter->filter()->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(persist, base);
    EXPECT_EQ(media, base);
    // IPersist and IMediaFilter come back as the IBaseFilter pointer, while IAMovieSetup is
    // answered through a different pointer.
    EXPECT_NE(setup, base);
    EXPECT_EQ(unknown, filter->NonDelegatingUnknown());
    // Starts non-null so the next check proves that a failed query clears the out pointer.
    void *none = &none;
    EXPECT_EQ(filter->filter()->QueryInterface(IID_IPin, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    for (void *p : {base, persist, media, setup, unknown})
        static_cast<IUnknown *>(p)->Release();
    // Each of the five successful queries added one reference; after the releases only the
    // FilterRef's reference is left.
    EXPECT_EQ(refCountOf(filter->filter()), 1u);

    CLSID id;
    EXPECT_EQ(filter->GetClassID(&id), S_OK);
    EXPECT_EQ(id, kSourceClass);
    EXPECT_EQ(filter->GetClassID(nullptr), E_POINTER);
    EXPECT_EQ(filter->QueryVendorInfo(nullptr), E_NOTIMPL);
}

TEST_F(FilterTest, GetStateAnswersAtOnceWhateverTheTimeout)
{
    FilterRef filter(new TestFilter(kSourceClass, 0, 0));
    // A GetState that waited for a state change would never come back.
    auto state = std::make_shared<FILTER_STATE>(State_Running);
    auto answer = std::make_shared<HRESULT>(E_FAIL);
    ASSERT_TRUE(testing_support::comesBack([&filter, state, answer] {
        *answer = filter->GetState(INFINITE, state.get());
    })) << "GetState waited";
    EXPECT_EQ(*answer, S_OK);
    // The initial Running value proves GetState wrote the result; a new filter reports Stopped.
    EXPECT_EQ(*state, State_Stopped);
    EXPECT_EQ(filter->GetState(0, nullptr), E_POINTER);
}

TEST_F(FilterTest, ClockIsHeldByOneReferenceAndGivesStreamTime)
{
    FilterRef filter(new TestFilter(kSourceClass, 0, 0));
    REFERENCE_TIME time = 0;
    EXPECT_EQ(filter->StreamTime(&time), VFW_E_NO_CLOCK);

    FakeClock clock;
    ASSERT_EQ(filter->SetSyncSource(&clock), S_OK);
    // SetSyncSource keeps exactly one reference: the count goes from 1 to 2.
    EXPECT_EQ(clock.count, 2);
    IReferenceClock *got = nullptr;
    ASSERT_EQ(filter->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got, &clock);
    // GetSyncSource hands out an AddRef'd pointer, which the caller must release.
    got->Release();

    clock.now = 5000;
    ASSERT_EQ(filter->Run(1200), S_OK);
    ASSERT_EQ(filter->StreamTime(&time), S_OK);
    // Stream time is clock time minus the start given to Run: 5000 - 1200 = 3800.
    EXPECT_EQ(time, 3800);
    filter->Stop();

    EXPECT_EQ(filter->SetSyncSource(nullptr), S_OK);
    // Clearing the clock drops the filter's reference, bringing the count back to 1.
    EXPECT_EQ(clock.count, 1);
    ASSERT_EQ(filter->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(filter->GetSyncSource(nullptr), E_POINTER);
}

TEST_F(FilterTest, JoiningAGraphKeepsNoReferenceOnIt)
{
    FilterRef filter(new TestFilter(kSourceClass, 0, 0));
    FakeGraph graph;
    ASSERT_EQ(filter->JoinFilterGraph(&graph, L"FilterGraph Src"), S_OK);
    // The sink query inside the join adds a reference, yet the count is back to 1, so the filter
    // keeps only raw pointers to the graph and its sink.
    EXPECT_EQ(graph.count, 1);
    EXPECT_EQ(filter->FilterGraph(), &graph);
    EXPECT_EQ(filter->EventSink(), static_cast<IMediaEventSink *>(&graph));
    EXPECT_STREQ(filter->Name(), L"FilterGraph Src");

    FILTER_INFO info;
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"FilterGraph Src");
    EXPECT_EQ(info.pGraph, &graph);
    EXPECT_EQ(graph.count, 2); // handed out AddRef'd
    info.pGraph->Release();

    // A graph without an event sink, then a null graph and a null name.
    FakeGraph plain;
    plain.withSink = false;
    // Rejoining replaces the graph; since this one refuses the sink query, EventSink becomes null.
    ASSERT_EQ(filter->JoinFilterGraph(&plain, L"x"), S_OK);
    EXPECT_EQ(filter->EventSink(), nullptr);
    ASSERT_EQ(filter->JoinFilterGraph(&graph, L"y"), S_OK);
    // A null graph and a null name clear the graph, the sink and the name together.
    ASSERT_EQ(filter->JoinFilterGraph(nullptr, nullptr), S_OK);
    EXPECT_EQ(filter->FilterGraph(), nullptr);
    EXPECT_EQ(filter->EventSink(), nullptr);
    EXPECT_EQ(filter->Name(), nullptr);
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    // With no name set, the info holds an empty string.
    EXPECT_STREQ(info.achName, L"");
    EXPECT_EQ(info.pGraph, nullptr);
    // All the joins and leaves together leave no reference on the first graph.
    EXPECT_EQ(graph.count, 1);
    EXPECT_EQ(filter->QueryFilterInfo(nullptr), E_POINTER);
}

TEST_F(FilterTest, FilterInfoCutsALongNameAt127Characters)
{
    FilterRef filter(new TestFilter(kSourceClass, 0, 0));
    // FILTER_INFO's achName holds 128 WCHARs, so 200 characters are cut to 127 plus the
    // terminator.
    const std::wstring name(200, L'n');
    filter->JoinFilterGraph(nullptr, name.c_str());
    FILTER_INFO info;
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.achName), std::wstring(127, L'n'));
}

// JoinFilterGraph frees and replaces the name under the filter's lock, so
// QueryFilterInfo copies it under the same lock: while it works (the graph's
// AddRef is part of it) no other thread gets the lock.
TEST_F(FilterTest, FilterInfoIsReadUnderTheFilterLock)
{
    FilterRef filter(new TestFilter(kSourceClass, 0, 0));
    // While probing, each AddRef starts a thread that tries the filter's lock and joins it at
    // once; lockFree counts how often that thread got in.
    struct ProbingGraph : FakeGraph {
        TestFilter *filter = nullptr;
        bool probing = false;
        int lockFree = 0, probes = 0;
        ULONG STDMETHODCALLTYPE AddRef() override
        {
            if (probing) {
                ++probes;
                std::thread other([this] {
                    if (filter->lock.tryLock()) {
                        ++lockFree;
                        filter->lock.unlock();
                    }
                });
                other.join();
            }
            return FakeGraph::AddRef();
        }
    } graph;
    // The raw TestFilter inside the FilterRef, whose lock the probe tries.
    graph.filter = filter.filter;
    ASSERT_EQ(filter->JoinFilterGraph(&graph, L"FilterGraph Xform"), S_OK);
    // Probing starts only after the join, so the AddRef from the join's sink query is not counted.
    graph.probing = true;
    FILTER_INFO info;
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    graph.probing = false;
    EXPECT_STREQ(info.achName, L"FilterGraph Xform");
    info.pGraph->Release();
    // QueryFilterInfo AddRefs the graph exactly once.
    EXPECT_EQ(graph.probes, 1);
    // The other thread never obtained the lock while QueryFilterInfo was in the graph's AddRef.
    EXPECT_EQ(graph.lockFree, 0);
}

TEST_F(FilterTest, FindPinMatchesTheNameExactly)
{
    // Two outputs and one input give the pins Out1, Out2 and In1; names count from 1.
    FilterRef filter(new TestFilter(kSourceClass, 2, 1));
    IPin *pin = nullptr;
    ASSERT_EQ(filter->FindPin(L"Out2", &pin), S_OK);
    // Out2 is output index 1.
    EXPECT_EQ(pin, static_cast<IPin *>(filter->output(1)));
    pin->Release();
    ASSERT_EQ(filter->FindPin(L"In1", &pin), S_OK);
    EXPECT_EQ(pin, static_cast<IPin *>(filter->input(0)));
    pin->Release();
    // A non-null sentinel, so the check below proves a failed lookup writes null.
    pin = reinterpret_cast<IPin *>(1);
    // Matching is case-sensitive.
    EXPECT_EQ(filter->FindPin(L"in1", &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(pin, nullptr);
    // A prefix of Out1 does not match.
    EXPECT_EQ(filter->FindPin(L"Out", &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(filter->FindPin(L"Out1", nullptr), E_POINTER);
    // After the releases and the failed lookups, only the FilterRef's reference remains on the
    // filter.
    EXPECT_EQ(refCountOf(filter->filter()), 1u);
}

TEST_F(FilterTest, PauseStopsAtTheFirstFailingPinAndStaysStopped)
{
    FilterRef source(new TestFilter(kSourceClass, 3, 0));
    FilterRef sink(new TestFilter(kSinkClass, 0, 3));
    Links links;
    connectAll(links, source.filter, sink.filter, 3);
    // The second output pin, Out2, now fails its activation.
    source->output(1)->script.active = E_ACCESSDENIED;
    source->log.clear();

    EXPECT_EQ(source->Pause(), E_ACCESSDENIED);
    EXPECT_EQ(source->State(), State_Stopped);
    // Out1 was activated and Out2 failed, so Out3 is never asked, and the filter stays Stopped.
    EXPECT_EQ(source->log, (std::vector<std::string>{"Out1.active", "Out2.active"}));

    // With the failure removed, the same filter pauses, so the failed pause left nothing that
    // blocks a retry.
    source->output(1)->script.active = S_OK;
    EXPECT_EQ(source->Pause(), S_OK);
    EXPECT_EQ(source->State(), State_Paused);
    source->Stop();
}

TEST_F(FilterTest, StopVisitsEveryPinAndAnswersTheFirstError)
{
    FilterRef source(new TestFilter(kSourceClass, 3, 0));
    FilterRef sink(new TestFilter(kSinkClass, 0, 3));
    Links links;
    connectAll(links, source.filter, sink.filter, 3);
    ASSERT_EQ(source->Pause(), S_OK);
    source->output(0)->script.inactive = E_ACCESSDENIED;
    source->output(2)->script.inactive = E_ABORT;
    source->log.clear();

    // Every pin is told even after Out1 fails, and the answer is the first error in pin order,
    // Out1's, not Out3's.
    EXPECT_EQ(source->Stop(), E_ACCESSDENIED);
    EXPECT_EQ(source->State(), State_Stopped);
    EXPECT_EQ(source->log, (std::vector<std::string>{"Out1.inactive", "Out2.inactive", "Out3.inactive"}));

    // Stopping a stopped filter tells no pin.
    source->log.clear();
    EXPECT_EQ(source->Stop(), S_OK);
    EXPECT_TRUE(source->log.empty());
}

TEST_F(FilterTest, RunFromStoppedPausesFirstAndTellsEachConnectedPin)
{
    FilterRef source(new TestFilter(kSourceClass, 3, 0));
    FilterRef sink(new TestFilter(kSinkClass, 0, 3));
    Links links;
    connectAll(links, source.filter, sink.filter, 2); // Out3 stays unconnected
    source->log.clear();

    EXPECT_EQ(source->Run(77), S_OK);
    EXPECT_EQ(source->State(), State_Running);
    // Run from Stopped first activates each connected pin, as a pause would, then tells each to
    // run; the unconnected Out3 gets neither call.
    EXPECT_EQ(source->log, (std::vector<std::string>{"Out1.active", "Out2.active", "Out1.run", "Out2.run"}));

    // Running again tells nobody.
    source->log.clear();
    EXPECT_EQ(source->Run(78), S_OK);
    EXPECT_TRUE(source->log.empty());
    source->Stop();
}

TEST_F(FilterTest, RunAnswersTheFirstFailingPinsError)
{
    struct Case {
        // active is Out2's Active result and run is Out1's Run result.
        HRESULT active, run;
        HRESULT answer;
        FILTER_STATE state;
    } cases[] = {
        {E_ACCESSDENIED, S_OK, E_ACCESSDENIED, State_Stopped}, // the pause fails
        {S_OK, E_ABORT, E_ABORT, State_Paused},                // paused, but not running
    };
    for (const Case &c : cases) {
        FilterRef source(new TestFilter(kSourceClass, 2, 0));
        FilterRef sink(new TestFilter(kSinkClass, 0, 2));
        Links links;
        connectAll(links, source.filter, sink.filter, 2);
        source->output(1)->script.active = c.active;
        // A Run failure comes after the pause has succeeded, so the filter is left Paused.
        source->output(0)->script.run = c.run;
        source->log.clear();
        EXPECT_EQ(source->Run(0), c.answer);
        EXPECT_EQ(source->State(), c.state);
        source->Stop();
    }
}

TEST_F(FilterTest, EnumPinsAndSetupWithoutDataAnswerAsExpected)
{
    FilterRef filter(new TestFilter(kSourceClass, 1, 1));
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(filter->EnumPins(nullptr), E_POINTER);
    // No setup data: S_FALSE before any COM call.
    EXPECT_EQ(filter->Register(), S_FALSE);
    EXPECT_EQ(filter->Unregister(), S_FALSE);
}

} // namespace
