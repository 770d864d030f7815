// The simulated device's slow parts as tests of the procedures need them:
// a sample changer ready after a delay or never, fast-threshold tuning done
// after a delay or never, and scope traces of a known shape or none.
#include "SimTestUtil.h"

#include "device/DppConstants.h"
#include "sim/SimClock.h"
#include "sim/SimOptions.h"
#include "sim/Simulator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace simtest;

namespace {

// A device model run on a manual clock, so delays pass only through clock.Advance. The behaviour
// is set before any request reaches the model.
struct BehavingDevice {
    explicit BehavingDevice(const sim::DeviceBehaviour& behaviour, int model = MODEL_VN2)
    {
        sim::DeviceSpec spec = sim::DeviceSpec::ForModel(model);
        dev = std::make_unique<sim::DeviceModel>(spec, clock);
        dev->SetBehaviour(behaviour);
        target = TargetOf(spec);
    }
    // The target comes from the model's spec, so the request is framed for that model.
    probe::Reply Ask(int kind, const std::string& text = "") { return simtest::Ask(*dev, kind, text, target); }
    // Decodes whatever reply comes back without checking its kind, unlike the status helper of the
    // model tests.
    probe::Status Status() { return probe::DecodeStatus(Ask(REQ_STATUS).data.data()); }
    // The trace the scope poll would fetch: trigger, then a re-arm read.
    probe::Reply Trace()
    {
        // The arm's acknowledge is discarded. The result is a trace, or an acknowledge when the
        // scope has none.
        Ask(REQ_ARM_SCOPE_TRIGGER);
        Ask(REQ_AUX_SCOPE_TRIGGER);
        return Ask(REQ_SCOPE_DATA_REARM);
    }
    sim::ManualClock clock;
    std::unique_ptr<sim::DeviceModel> dev;
    probe::Target target;
};

// An empty argument leaves that part of the behaviour at its default. On a parse failure the test
// fails but the behaviour is still returned, and the shared error string shows the last message.
sim::DeviceBehaviour Parsed(const std::string& asc, const std::string& tune, const std::string& trace)
{
    sim::DeviceBehaviour b;
    std::string error;
    EXPECT_TRUE(asc.empty() || b.ParseAscDelay(asc, error)) << error;
    EXPECT_TRUE(tune.empty() || b.ParseTuneDelay(tune, error)) << error;
    EXPECT_TRUE(trace.empty() || b.ParseTrace(trace, error)) << error;
    return b;
}

} // namespace

TEST(DeviceBehaviour, SampleChangerReadyAfterItsDelay)
{
    BehavingDevice d(Parsed("3", "", ""));
    // Enabling the changer starts its first positioning delay of 3 s: not ready at 2.9 s, ready at
    // 3.1 s.
    d.Ask(REQ_CONFIG_TEXT, "AU34=2;");
    d.clock.Advance(2.9);
    EXPECT_FALSE(d.Status().ascReady) << "finding its place";
    d.clock.Advance(0.2);
    EXPECT_TRUE(d.Status().ascReady);
    // Asking for the next sample starts the same delay again from that moment.
    d.Ask(REQ_AUX_NEXT_SAMPLE);
    d.clock.Advance(2.9);
    EXPECT_FALSE(d.Status().ascReady) << "moving";
    d.clock.Advance(0.2);
    EXPECT_TRUE(d.Status().ascReady);
}

TEST(DeviceBehaviour, SampleChangerThatIsNeverReady)
{
    BehavingDevice d(Parsed("never", "", ""));
    // The changer is present but never becomes ready, even after an hour, and asking for the next
    // sample does not change that.
    d.Ask(REQ_CONFIG_TEXT, "AU34=2;");
    d.clock.Advance(3600);
    EXPECT_TRUE(d.Status().ascPresent);
    EXPECT_FALSE(d.Status().ascReady);
    d.Ask(REQ_AUX_NEXT_SAMPLE);
    d.clock.Advance(3600);
    EXPECT_FALSE(d.Status().ascReady);
}

TEST(DeviceBehaviour, FastThresholdTuningDoneAfterItsDelayOrNever)
{
    BehavingDevice quick(Parsed("", "0.2", ""), MODEL_TQ4);
    // The request is acknowledged at once with code 0. Completion shows only in the status after
    // the 0.2 s delay, here at 0.3 s.
    EXPECT_EQ(quick.Ask(REQ_TUNE_FAST_THRESHOLD).pid2, 0);
    EXPECT_FALSE(quick.Status().fastThresholdDone);
    quick.clock.Advance(0.3);
    EXPECT_TRUE(quick.Status().fastThresholdDone);

    BehavingDevice stuck(Parsed("", "never", ""), MODEL_TQ4);
    stuck.Ask(REQ_TUNE_FAST_THRESHOLD);
    stuck.clock.Advance(3600);
    EXPECT_FALSE(stuck.Status().fastThresholdDone);
}

TEST(DeviceBehaviour, ScopeTracesOfAKnownShape)
{
    BehavingDevice constant(Parsed("", "", "constant:77"), MODEL_TQ4);
    const auto c = constant.Trace();
    ASSERT_EQ(c.kind, RPL_SCOPE_DATA_REARM);
    ASSERT_EQ(c.data.size(), 2048u);
    for (std::uint8_t s : c.data)
        ASSERT_EQ(s, 77);

    BehavingDevice gauss(Parsed("", "", "gauss:128:4"), MODEL_TQ4);
    double sum = 0, squares = 0;
    // Eight traces give 16384 samples. The spread is taken as the square root of the mean square
    // less the squared mean, and must come within 0.15 of sigma 4.
    const int traces = 8;
    for (int i = 0; i < traces; ++i) {
        const auto t = gauss.Trace();
        ASSERT_EQ(t.data.size(), 2048u);
        for (std::uint8_t s : t.data) {
            sum += s;
            squares += double(s) * s;
        }
    }
    const double n = traces * 2048.0;
    const double mean = sum / n;
    EXPECT_NEAR(mean, 128.0, 0.2);
    EXPECT_NEAR(std::sqrt(squares / n - mean * mean), 4.0, 0.15);
    // The same seed gives the same traces.
    BehavingDevice again(Parsed("", "", "gauss:128:4"), MODEL_TQ4);
    BehavingDevice first(Parsed("", "", "gauss:128:4"), MODEL_TQ4);
    // Two fresh devices with the same behaviour give the same first trace, so the simulated noise
    // depends only on its seed.
    EXPECT_EQ(again.Trace().data, first.Trace().data);

    BehavingDevice bad(Parsed("", "", "bad"), MODEL_TQ4);
    const auto b = bad.Trace();
    ASSERT_EQ(b.data.size(), 2048u);
    // A bad trace has its first 16 samples at zero but is not zero throughout.
    EXPECT_TRUE(std::all_of(b.data.begin(), b.data.begin() + 16, [](std::uint8_t s) { return s == 0; }));
    EXPECT_TRUE(std::any_of(b.data.begin() + 16, b.data.end(), [](std::uint8_t s) { return s != 0; }));
}

TEST(DeviceBehaviour, AScopeWithoutTracesNeverHasOne)
{
    BehavingDevice none(Parsed("", "", "none"), MODEL_TQ4);
    for (int i = 0; i < 3; ++i) {
        const auto r = none.Trace();
        // Each poll draws the no-scope-data acknowledge, and the status never shows a ready scope,
        // even after time passes.
        EXPECT_EQ(r.kind, RPL_ACK);
        EXPECT_EQ(r.pid2, DPP_ACK_NO_SCOPE_DATA);
        none.clock.Advance(1);
        EXPECT_FALSE(none.Status().scopeReady);
    }
}

TEST(DeviceBehaviour, CommandLineOptions)
{
    sim::SimOptions o;
    std::string error;
    // Both forms are taken: the value as the next argument, or after an equals sign.
    ASSERT_TRUE(sim::SimOptions::Parse({"--asc-delay", "never", "--tune-delay=0.5", "--scope-trace", "gauss:100:2.5"},
                                       o, error))
        << error;
    EXPECT_TRUE(o.behaviour.ascNeverReady);
    EXPECT_FALSE(o.behaviour.tuneNeverDone);
    EXPECT_EQ(o.behaviour.tuneDelay, 0.5);
    EXPECT_EQ(o.behaviour.trace, sim::DeviceBehaviour::Trace::Gaussian);
    EXPECT_EQ(o.behaviour.traceLevel, 100);
    EXPECT_EQ(o.behaviour.traceSigma, 2.5);

    // Refused in turn: a negative delay, a non-number, NaN, a Gaussian without its sigma, a
    // constant level of 300 that no 8-bit sample can hold, and an unknown trace kind. Each refusal
    // must leave a message.
    for (const char* bad : {"--asc-delay=-1", "--asc-delay=soon", "--tune-delay=nan", "--scope-trace=gauss:1",
                            "--scope-trace=constant:300", "--scope-trace=wobble"}) {
        sim::SimOptions out;
        EXPECT_FALSE(sim::SimOptions::Parse({bad}, out, error)) << bad;
        EXPECT_FALSE(error.empty());
    }

    // The simulator gives its devices the behaviour.
    sim::SimOptions serve; // no transport: one device, nothing bound
    serve.model = MODEL_VN2;
    serve.behaviour = o.behaviour;
    sim::Simulator simulator(serve);
    ASSERT_TRUE(simulator.Start(error)) << error;
    // Used only for its target. Its own behaviour is the default and plays no part.
    BehavingDevice probeOf(sim::DeviceBehaviour{});
    sim::Packet packet;
    std::size_t total = 0;
    const auto enable = probe::Request(REQ_CONFIG_TEXT, probeOf.target, "AU34=2;");
    // The request bytes are decoded as the simulator's transport would decode them, then handled
    // by device 0.
    ASSERT_EQ(sim::PacketCodec::Decode(enable.data(), enable.size(), packet, total), sim::PacketCodec::Result::Ok);
    simulator.Device(0).Handle(packet);
    // Not ready right after enabling, because the "never" changer from the parsed options reached
    // the simulator's device.
    EXPECT_FALSE(probe::DecodeStatus(simulator.Device(0).Status().data()).ascReady);
    simulator.Stop();
}
