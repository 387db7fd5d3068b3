#include "sound/transport_news.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Quorvane;

namespace {

// Writes what it hears as "start@tick" and "stop@tick", one after another.
class HeardCalls : public IZQSSExTembri {
public:
    void Nothing() override {}
    void SetSong(ITembriSong *) override {}
    void Transport(long code, long tick, long, float factor) override
    {
        heard.append(code == SSTRANSPORT_START ? "start@" : code == SSTRANSPORT_STOP ? "stop@" : "?@");
        heard.append(std::to_string(tick));
        if (factor != 1.0f)
            heard.append("x").append(std::to_string(factor));
        heard.append(" ");
    }
    int AudioBlock(long, const float *, long) override { return 0; }
    bool GetInstrument(long, void *) override { return false; }
    bool SelectInstrument(long, const void *) override { return false; }

    std::string heard;
};

// News left one after another before a pass tells them: the output hears a
// stop before a start, and never a start that a later stop took back (it
// stays stopped, as it was told last).
TEST(TransportNews, AStopComesFirstAndTakesBackAStartNotHeard)
{
    struct Left {
        long code;
        long tick;
    };
    const struct {
        const char *what;
        std::vector<Left> left;
        const char *heard;
    } cases[] = {
        {"nothing", {}, ""},
        {"a start", {{SSTRANSPORT_START, 960}}, "start@960 "},
        {"a stop", {{SSTRANSPORT_STOP, 480}}, "stop@480 "},
        {"a jump: a stop, then a start",
         {{SSTRANSPORT_STOP, 480}, {SSTRANSPORT_START, 0}},
         "stop@480 start@0 "},
        {"a start, then a stop", {{SSTRANSPORT_START, 960}, {SSTRANSPORT_STOP, 960}}, ""},
        {"a jump, then a stop",
         {{SSTRANSPORT_STOP, 480}, {SSTRANSPORT_START, 0}, {SSTRANSPORT_STOP, 0}},
         "stop@480 "},
        {"two starts: the later one", {{SSTRANSPORT_START, 0}, {SSTRANSPORT_START, 1920}}, "start@1920 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TransportNews news;
        for (const Left &l : c.left)
            news.Add(l.code, l.tick, 1.0f);
        EXPECT_EQ(news.Due(), *c.heard != '\0');
        HeardCalls host;
        news.TellTo(host);
        EXPECT_EQ(host.heard, c.heard);
    }
}

TEST(TransportNews, EachCallKeepsItsOwnTempoFactor)
{
    TransportNews news;
    news.Add(SSTRANSPORT_STOP, 100, 0.5f);
    news.Add(SSTRANSPORT_START, 200, 2.0f);
    HeardCalls host;
    news.TellTo(host);
    EXPECT_EQ(host.heard, "stop@100x0.500000 start@200x2.000000 ");
}

} // namespace
