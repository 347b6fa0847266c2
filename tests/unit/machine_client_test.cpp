// The standard-machine client against scripted machines and the demo machine's quirks: data in
// parts, values little-endian, bad input logged once and ignored, one op at a time, refusals shown
// and not retried, control asked for again once when lost.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/Loop.h"
#include "ftms/DirConCentral.h"
#include "ftms/DirConSession.h"
#include "ftms/MachineClient.h"
#include "ftms/MachineConsole.h"
#include "machine/DemoMachine.h"
#include "machine/LocalCentral.h"

namespace {

using namespace ftms;

// A machine the test plays: what it offers and reads, what was written; notifications on demand.
class ScriptedCentral final : public Central {
  public:
    void setEvents(CentralEvents e) override { ev = std::move(e); }
    // Reports ready before connect returns, so a client on this central can be used right after
    // open() without advancing the loop.
    void connect() override {
        if (ev.ready) ev.ready();
    }
    bool has(std::uint16_t ch) const override { return offered.count(ch) > 0; }
    // Answers within the call. A characteristic without an entry in values reads as nothing, which
    // is the case for the feature characteristic although it is offered.
    void read(std::uint16_t ch, ReadFn done) override {
        const auto it = values.find(ch);
        done(it == values.end() ? std::nullopt : std::optional<Bytes>(it->second));
    }
    // Accepts every subscription and keeps no record of it; notify delivers whether or not the
    // client subscribed.
    void subscribe(std::uint16_t, DoneFn done) override { done(true); }
    // Confirms only that the bytes were written. The machine's answer to an op is a separate
    // notification on the control point, which the test sends itself, and so it decides how long
    // an op stays open.
    void write(std::uint16_t, const Bytes& v, DoneFn done) override {
        writes.push_back(hexText(v));
        done(true);
    }
    void disconnect() override {}
    std::string name() const override { return "scripted"; }
    // Needs the client's event handlers to be set already. A malformed hex text throws from
    // value(), so a typing error in a test does not pass as machine data.
    void notify(std::uint16_t ch, std::string_view hex) { ev.notified(ch, parseHex(hex).value()); }

    CentralEvents ev;
    std::set<std::uint16_t> offered{uuid::treadmillData, uuid::feature, uuid::controlPoint,
                                    uuid::machineStatus, uuid::speedRange};
    // The only readable value: a speed range from 0.8 to 20 in steps of 0.1.
    std::map<std::uint16_t, Bytes> values{{uuid::speedRange, encodeRange(RangeKind::Speed, {0.8, 20, 0.1})}};
    std::vector<std::string> writes;
};

// The order of the members matters: the client is built last, from the loop and central above it,
// and its callbacks fill the vectors declared before it. It is also destroyed first. The
// constructor body opens it once all members exist.
struct ClientRig {
    ClientRig() { client.open(); }
    engine::VirtualLoop loop;
    ScriptedCentral central;
    std::vector<MachineData> data;
    std::vector<std::string> notices, logs;
    MachineClient client{loop,
                         central,
                         {.data = [this](const MachineData& d) { data.push_back(d); },
                          .notice = [this](const std::string& t) { notices.push_back(t); },
                          .log = [this](const std::string& t) { logs.push_back(t); }}};
};

TEST(MachineClient, ValuesAreLittleEndian) {
    struct Case {
        const char* hex;
        double kmh;
    };
    // A high byte taken for a low one would make 1 km/h 256 and 2.56 km/h 0.01.
    const Case cases[] = {{"00006400", 1.0}, {"00000001", 2.56}, {"0000D007", 20.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        ClientRig rig;
        rig.central.notify(uuid::treadmillData, c.hex);
        ASSERT_EQ(rig.data.size(), 1u);
        EXPECT_DOUBLE_EQ(rig.data[0].get(Field::InstSpeed).value(), c.kmh);
    }
}

TEST(MachineClient, MoreDataPartsMakeOneRecord) {
    // The flags 0501 are 0x0105, with bits 0, 2 and 8 set. D20400 is 0x0004D2 = 1234 metres and 8C
    // is a heart rate of 140.
    ClientRig rig;
    // Bit 0 set: no speed, more follows; the distance and heart rate come first.
    rig.central.notify(uuid::treadmillData,
                       "0501"
                       "D20400"
                       "8C");
    EXPECT_TRUE(rig.data.empty());
    // Bit 0 is clear, so this part carries the speed and completes the record: E803 is 0x03E8 =
    // 1000, or 10 km/h. Only now is the record passed on, with the fields of both parts.
    rig.central.notify(uuid::treadmillData,
                       "0000"
                       "E803");
    ASSERT_EQ(rig.data.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.data[0].get(Field::InstSpeed).value(), 10.0);
    EXPECT_DOUBLE_EQ(rig.data[0].get(Field::TotalDistance).value(), 1234);
    EXPECT_DOUBLE_EQ(rig.data[0].get(Field::HeartRate).value(), 140);
    rig.central.notify(uuid::treadmillData,
                       "0000"
                       "E803");
    // The same bytes as the closing part before, but with no open part ahead of them, so they form
    // a whole record at once.
    ASSERT_EQ(rig.data.size(), 2u);
    EXPECT_FALSE(rig.data[1].has(Field::TotalDistance)) << "a new record starts empty";
}

TEST(MachineClient, BadInputIsLoggedOnceAndIgnored) {
    struct Case {
        const char* name;
        std::vector<const char*> hex;
        std::size_t records;
        const char* logged;
    };
    // The short inputs end inside the flags or the speed. 0401 is 0x0104 and announces distance
    // and heart rate, of which nothing follows the speed. In the last case FFFF is 65535
    // hundredths; only that field is dropped, so both records still arrive with their heart rate.
    const Case cases[] = {
        {"short", {"00", "0000E8", "00"}, 0, "does not match its flags"},
        {"flags announce more than sent", {"0401E803", "0401E803"}, 0, "does not match its flags"},
        {"bytes left over", {"0000E80300"}, 0, "does not match its flags"},
        {"out of range speed dropped, the rest kept",
         {"0001"
          "FFFF"
          "8C",
          "0001"
          "FFFF"
          "8C"},
         2,
         "out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientRig rig;
        for (const char* h : c.hex) rig.central.notify(uuid::treadmillData, h);
        EXPECT_EQ(rig.data.size(), c.records);
        std::size_t lines = 0;
        // The comparison adds 1 for each log line that holds the text, so other log lines do not
        // disturb the count.
        for (const auto& l : rig.logs) lines += l.find(c.logged) != std::string::npos;
        EXPECT_EQ(lines, 1u) << "logged once";
        for (const auto& d : rig.data) {
            EXPECT_FALSE(d.has(Field::InstSpeed)) << "655.35 km/h is no reading";
            EXPECT_EQ(d.get(Field::HeartRate), 140);
        }
    }
}

TEST(MachineClient, AFloodIsCutToWhatAMachineSends) {
    ClientRig rig;
    // The virtual clock stands still during this loop, so all 200 notifications fall into the same
    // second and those beyond the limit are dropped.
    for (int i = 0; i < 200; ++i) rig.central.notify(uuid::treadmillData, "0000E803");
    EXPECT_EQ(rig.data.size(), static_cast<std::size_t>(MachineClient::kMostPerSecond));
    // One second later data is accepted again. The notice about the flood still appears once in
    // the log, however many records were dropped.
    rig.loop.advance(1000);
    rig.central.notify(uuid::treadmillData, "0000E803");
    EXPECT_EQ(rig.data.size(), static_cast<std::size_t>(MachineClient::kMostPerSecond) + 1);
    std::size_t lines = 0;
    for (const auto& l : rig.logs) lines += l.find("more data than") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

TEST(MachineClient, OneOpAtATimeEachWaitingForItsResponse) {
    ClientRig rig;
    std::vector<Result> results;
    // All three are handed over at once, but only the first is written; the others wait in the
    // client until the answer to the one before them arrives.
    for (const Request& r :
         {Request{Op::RequestControl, {}}, Request{Op::StartOrResume, {}}, Request{Op::TargetSpeed, 8.5}})
        rig.client.send(r, [&](Result res) { results.push_back(res); });
    EXPECT_EQ(rig.central.writes, std::vector<std::string>{"00"});
    // An answer is 80, the op it belongs to and the result: here op 00 with 01 for success. It
    // releases the next op in the queue.
    rig.central.notify(uuid::controlPoint, "800001");
    EXPECT_EQ(rig.central.writes, (std::vector<std::string>{"00", "07"}));
    rig.central.notify(uuid::controlPoint, "800201");  // an answer to nothing out: ignored
    EXPECT_EQ(rig.central.writes.size(), 2u);
    rig.central.notify(uuid::controlPoint, "800701");
    rig.central.notify(uuid::controlPoint, "800203");
    // 02 is the target speed op and 5203 is 0x0352 = 850, or 8.5 km/h in hundredths.
    EXPECT_EQ(rig.central.writes, (std::vector<std::string>{"00", "07", "025203"}));
    EXPECT_EQ(results, (std::vector<Result>{Result::Success, Result::Success, Result::InvalidParameter}));
    ASSERT_EQ(rig.notices.size(), 1u) << "the refusal is shown";
    EXPECT_NE(rig.notices[0].find("invalid parameter"), std::string::npos);
    // A minute is given so that a repeat driven by a timer would show up as a fourth write.
    rig.loop.advance(60'000);
    EXPECT_EQ(rig.central.writes.size(), 3u) << "and not sent again";
}

TEST(MachineClient, AnOpWithoutAnswerFailsAfterTheTimeout) {
    ClientRig rig;
    std::optional<Result> result;
    rig.client.send({Op::StartOrResume, {}}, [&](Result r) { result = r; });
    rig.client.send({Op::TargetSpeed, 5.0});
    // Stops one millisecond short, so the two checks together fix the timeout to the exact
    // millisecond.
    rig.loop.advance(MachineClient::kResponseMs - 1);
    EXPECT_FALSE(result);
    rig.loop.advance(1);
    EXPECT_EQ(result, Result::Failed);
    // F401 is 0x01F4 = 500, or 5 km/h. An op that times out must leave the queue, or everything
    // behind it would be stuck.
    EXPECT_EQ(rig.central.writes, (std::vector<std::string>{"07", "02F401"})) << "the next op goes on";
}

TEST(MachineClient, ControlLostIsShownAndAskedForAgainOnce) {
    ClientRig rig;
    rig.client.send({Op::RequestControl, {}});
    rig.central.notify(uuid::controlPoint, "800001");
    ASSERT_TRUE(rig.client.hasControl());
    // The machine reports on its status characteristic that control was taken away. The client
    // drops its own flag and sends the second 00 by itself.
    rig.central.notify(uuid::machineStatus, "FF");
    EXPECT_FALSE(rig.client.hasControl());
    EXPECT_EQ(rig.notices, std::vector<std::string>{"control permission lost"});
    EXPECT_EQ(rig.central.writes, (std::vector<std::string>{"00", "00"}));
    rig.central.notify(uuid::controlPoint, "800005");  // refused this time
    // The second loss comes after a refused request. Asking again here could go on without end
    // with a machine that keeps refusing.
    rig.central.notify(uuid::machineStatus, "FF");
    EXPECT_EQ(rig.central.writes.size(), 2u) << "once, not again and again";
    EXPECT_FALSE(rig.client.hasControl());
}

// The demo machine's quirks, through the in-process central.
struct DemoRig {
    // The machine needs the loop, which is declared before it and so already exists. The 100 ms
    // let the client finish connecting, since this central needs the loop to run, unlike the
    // scripted one.
    explicit DemoRig(sim::MachineConfig c) : machine(loop, std::move(c)) {
        client.open();
        loop.advance(100);
    }
    // Sends one op and runs the loop until its answer should be in. The callback writes to a local
    // variable, so the answer must come within the 100 ms. Without one the result stays Failed.
    Result run(const Request& r) {
        Result out = Result::Failed;
        client.send(r, [&](Result res) { out = res; });
        loop.advance(100);
        return out;
    }
    engine::VirtualLoop loop;
    sim::DemoMachine machine;
    sim::LocalCentral central{loop, machine};
    std::vector<MachineData> data;
    std::vector<std::string> notices;
    MachineClient client{loop,
                         central,
                         {.data = [this](const MachineData& d) { data.push_back(d); },
                          .notice = [this](const std::string& t) { notices.push_back(t); }}};
};

TEST(MachineQuirks, AMachineThatStreamsNothingUntilStart) {
    auto c = sim::MachineConfig::treadmill();
    c.streamsBeforeStart = false;
    DemoRig rig(c);
    ASSERT_TRUE(rig.client.isReady());
    EXPECT_EQ(rig.run({Op::RequestControl, {}}), Result::Success);
    // Five seconds with control already granted show that control alone does not start the stream;
    // only the start op does.
    rig.loop.advance(5000);
    EXPECT_TRUE(rig.data.empty());
    EXPECT_EQ(rig.run({Op::StartOrResume, {}}), Result::Success);
    rig.loop.advance(3000);
    EXPECT_GE(rig.data.size(), 3u);
}

TEST(MachineQuirks, StartWithAndWithoutRequestControl) {
    struct Case {
        const char* name;
        bool controlNeeded;
        Result startFirst, control;
    };
    // The columns are whether the machine insists on control, its answer to a start sent first,
    // and its answer to a control request.
    const Case cases[] = {
        {"rejects start without control", true, Result::NotPermitted, Result::Success},
        {"needs neither", false, Result::Success, Result::NotSupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = sim::MachineConfig::bike();
        config.controlNeeded = c.controlNeeded;
        DemoRig rig(config);
        EXPECT_EQ(rig.run({Op::StartOrResume, {}}), c.startFirst);
        if (c.startFirst == Result::NotPermitted) {
            // Control is asked for again by itself, the start is not sent again.
            EXPECT_EQ(rig.client.sent(), (std::vector<std::string>{"07", "00"}));
            EXPECT_FALSE(rig.machine.running());
            // Succeeds because the client's own request for control was granted in the meantime.
            // The start has to come from the caller a second time.
            EXPECT_EQ(rig.run({Op::StartOrResume, {}}), Result::Success);
        } else {
            // The machine does not know this op and says so, yet the client must count that as
            // having control, or it would hold itself back from a machine that accepts everything.
            EXPECT_EQ(rig.run({Op::RequestControl, {}}), c.control);
            EXPECT_TRUE(rig.client.hasControl()) << "a machine without control to give takes every op";
        }
        EXPECT_TRUE(rig.machine.running());
        EXPECT_EQ(rig.run({Op::TargetResistance, 7.0}), Result::Success);
        EXPECT_EQ(rig.machine.level(), 7);
    }
}

TEST(MachineQuirks, ResistanceInTenthsIsReadAsLevels) {
    // The same level is sent and read back in both encodings. Reading 12 each time shows that the
    // client has told them apart and scaled the tenths, where an unscaled value would be 120.
    for (bool tenths : {false, true}) {
        SCOPED_TRACE(tenths);
        auto config = sim::MachineConfig::bike();
        config.resistanceInTenths = tenths;
        DemoRig rig(config);
        rig.run({Op::RequestControl, {}});
        rig.run({Op::StartOrResume, {}});
        rig.run({Op::TargetResistance, 12.0});
        rig.loop.advance(2000);
        ASSERT_FALSE(rig.data.empty());
        EXPECT_DOUBLE_EQ(rig.data.back().get(Field::Resistance).value(), 12);
        EXPECT_EQ(rig.client.resistanceInTenths(), tenths);
    }
}

TEST(MachineQuirks, NoHandOnTheGripsReadsAsNoHeartRate) {
    auto config = sim::MachineConfig::treadmill();
    config.handsOnGrips = false;
    engine::VirtualLoop loop;
    sim::DemoMachine machine(loop, config);
    sim::LocalCentral central(loop, machine);
    MachineConsole console(loop, central);
    std::vector<std::string> frames;
    console.setReadStringRef([&](const std::string& f) { frames.push_back(f); });
    console.connect();
    loop.advance(3000);
    ASSERT_TRUE(console.isUp());
    // The console is asked with the A186 frame and answers with an A1AA frame whose next byte is
    // the heart rate.
    console.speakString("A186000000");
    loop.advance(100);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), "A1AA000000") << "0, as the console reads no hand";
    machine.setHandsOnGrips(true);
    // The reading comes from the streamed data, so the loop must run before the console is asked
    // again. The byte 48 in the new answer is hexadecimal for 72.
    loop.advance(2000);
    console.speakString("A186000000");
    loop.advance(100);
    EXPECT_EQ(frames.back(), "A1AA480000") << "72 bpm at rest";
}

}  // namespace

// The network transport's client against our own server session, in process: every byte the
// client writes is the session's input and the other way round.
struct DirConRig {
    DirConRig() {
        // Notifications from the machine go out through the session and are dropped while there is
        // none. This is set before open(), so that nothing sent during connecting is missed.
        machine.setSend([this](CentralId, std::uint16_t ch, const Bytes& v) {
            if (session) session->send(ch, v);
        });
        client.open();
    }
    engine::VirtualLoop loop;
    sim::DemoMachine machine{loop, sim::MachineConfig::treadmill()};
    GattHandlers handlers = machine.handlers();
    std::unique_ptr<DirConSession> session;
    std::vector<Bytes> written;
    DirConCentral central{loop,
                          {.open =
                               [this] {
                                   session = std::make_unique<DirConSession>(
                                       1, machine.services(), handlers, [this](const Bytes& b) {
                                           // Delivery waits for a later turn of the loop, so
                                           // neither side is called back from inside its own send.
                                           // The bytes are captured by copy because the reference
                                           // may no longer be valid by then.
                                           loop.after(1, [this, b] { central.received(b.data(), b.size()); });
                                       });
                                   loop.after(1, [this] { central.streamUp(); });
                               },
                           .send =
                               [this](const Bytes& b) {
                                   written.push_back(b);
                                   loop.after(1, [this, b] {
                                       // Checked on delivery and not on sending, because the
                                       // session can be closed in the millisecond between. Bytes
                                       // for a closed session disappear, as on a dead connection.
                                       if (session) session->receive(b.data(), b.size());
                                   });
                               },
                           .close = [this] { session.reset(); }},
                          "127.0.0.1:36866"};
    std::vector<MachineData> data;
    bool failed = false;
    MachineClient client{
        loop,
        central,
        {.data = [this](const MachineData& d) { data.push_back(d); }, .failed = [this] { failed = true; }}};
};

TEST(DirConCentral, DiscoversReadsSubscribesAndDrives) {
    DirConRig rig;
    // Each request and its answer take a millisecond per direction, so connecting needs many turns
    // of the loop before the client is ready.
    rig.loop.advance(200);
    ASSERT_TRUE(rig.client.isReady());
    EXPECT_EQ(rig.client.info().kind, MachineKind::Treadmill);
    ASSERT_TRUE(rig.client.info().speed);
    EXPECT_EQ(*rig.client.info().speed, (Range{0.8, 20, 0.1}));
    std::vector<Result> results;
    for (const Request& r :
         {Request{Op::RequestControl, {}}, Request{Op::StartOrResume, {}}, Request{Op::TargetSpeed, 8.5}})
        rig.client.send(r, [&](Result res) { results.push_back(res); });
    // Long enough for the three ops to be answered one after another and for the belt to reach the
    // target speed, which the last record must show.
    rig.loop.advance(3000);
    EXPECT_EQ(results, (std::vector<Result>(3, Result::Success)));
    EXPECT_EQ(rig.machine.writes(), (std::vector<std::string>{"00", "07", "025203"}));
    EXPECT_DOUBLE_EQ(rig.machine.targetSpeed(), 8.5);
    ASSERT_FALSE(rig.data.empty());
    EXPECT_DOUBLE_EQ(rig.data.back().get(Field::InstSpeed).value(), 8.5);
    // The first request: discover services, header version 1, type 1, its own sequence number.
    ASSERT_FALSE(rig.written.empty());
    EXPECT_EQ(hexText(rig.written[0]), "010101000000");
}

TEST(DirConCentral, ABrokenStreamOrALostLinkFails) {
    DirConRig rig;
    rig.loop.advance(200);
    ASSERT_TRUE(rig.client.isReady());
    // Six bytes like the first request of a good stream, but beginning with version 2 instead of
    // 1. The client cannot make sense of what follows such a header, so the connection fails as a
    // whole.
    const Bytes otherVersion = {0x02, 0x06, 0x00, 0x00, 0x00, 0x00};
    rig.central.received(otherVersion.data(), otherVersion.size());
    EXPECT_TRUE(rig.failed);
    EXPECT_FALSE(rig.client.isReady());
}

TEST(DirConCentral, AServerThatNeverAnswersFailsTheOpNotTheLoop) {
    DirConRig rig;
    rig.loop.advance(200);
    // Only the server side goes away; the client is not told and still believes it is connected,
    // so nothing but its own timeout can end the op.
    rig.session.reset();  // from here on, requests go nowhere
    std::optional<Result> result;
    rig.client.send({Op::RequestControl, {}}, [&](Result r) { result = r; });
    // The extra 10 ms leave room for the failure to pass from the central's timeout to the
    // callback of the op.
    rig.loop.advance(DirConCentral::kResponseMs + 10);
    EXPECT_EQ(result, Result::Failed);
}
