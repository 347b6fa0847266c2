// The machine's side of the control point: every op against each result code it can get, who holds
// control, the status after each change, and control lost on disconnect.

#include <gtest/gtest.h>

#include "ftms/Characteristics.h"
#include "ftms/ControlServer.h"

namespace {

using namespace ftms;

constexpr CentralId kApp = 1, kOther = 2;

// One value the server sent out, kept as hex text. The defaulted equality lets a test compare
// whole vectors, so order, receiver and number of messages are checked together.
struct Sent {
    CentralId to;
    std::uint16_t characteristic;
    std::string value;
    bool operator==(const Sent&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << s.to << " " << uuidText(s.characteristic) << " " << s.value;
}

struct FtmsControl : ::testing::Test {
    std::vector<Sent> sent;
    std::vector<Request> applied;
    std::vector<std::pair<CentralId, LostReason>> lost;
    // Stays in force until a test assigns another, so one assignment covers several writes. The
    // default value has to mean success: the worked example never sets it and expects result 01.
    ControlServer::Outcome next;  // what the machine makes of the next request
    // The first callback plays the machine, the second hears of lost control, the third collects
    // what is sent. The target bits decide which ops are offered: heart rate is left out, so op 06
    // is answered with 02.
    ControlServer server{target::Speed | target::Inclination | target::Resistance | target::Power |
                             target::Simulation | target::SpinDown,
                         {[this](CentralId, const Request& r) {
                              applied.push_back(r);
                              return next;
                          },
                          [this](CentralId c, LostReason why) { lost.emplace_back(c, why); },
                          [this](CentralId to, std::uint16_t ch, const Bytes& v) {
                              sent.push_back({to, ch, hexText(v)});
                          }}};

    // Both subscriptions matter: without the control point's a write ends in an ATT error, without
    // the status one a change is not announced to this central.
    void connect(CentralId c) {
        server.subscribe(c, uuid::controlPoint, true);
        server.subscribe(c, uuid::machineStatus, true);
    }
    // The writer's indication and what everybody else was sent, then forgets them.
    std::vector<Sent> write(CentralId c, std::string_view hex) {
        sent.clear();
        // A refused op is still a good ATT write. The refusal travels in the indication, so kOk is
        // expected here whatever result code the test is after.
        EXPECT_EQ(server.write(c, *parseHex(hex)), att::kOk) << hex;
        return std::exchange(sent, {});
    }
    Sent indication(CentralId c, std::string_view value) { return {c, uuid::controlPoint, std::string(value)}; }
    Sent status(CentralId c, std::string_view value) { return {c, uuid::machineStatus, std::string(value)}; }
};

TEST_F(FtmsControl, WorkedExampleSession) {
    connect(kApp);
    EXPECT_EQ(write(kApp, "032D00"), std::vector{indication(kApp, "800305")}) << "any op before control";
    EXPECT_EQ(write(kApp, "00"), std::vector{indication(kApp, "800001")});
    EXPECT_EQ(server.controller(), kApp);
    // Parameters are little-endian: 2D00 is 0x002D = 45 tenths, an incline of 4.5. The reply is
    // 80, the op and the result; the status has its own code, here 06, then the same parameter.
    EXPECT_EQ(write(kApp, "032D00"), (std::vector{indication(kApp, "800301"), status(kApp, "062D00")}));
    EXPECT_EQ(write(kApp, "025203"), (std::vector{indication(kApp, "800201"), status(kApp, "055203")}));
    EXPECT_EQ(write(kApp, "05B400"), (std::vector{indication(kApp, "800501"), status(kApp, "08B400")}));
    EXPECT_EQ(write(kApp, "11000090012833"),
              (std::vector{indication(kApp, "801101"), status(kApp, "12000090012833")}));
    // The first 032D00, written before control, was refused without reaching the machine. That
    // leaves request control at index 0 and the accepted incline at index 1.
    ASSERT_EQ(applied.size(), 5u) << "request control and the four targets reach the machine";
    EXPECT_DOUBLE_EQ(*number(applied[1]), 4.5);
}

// Each op in control, with each outcome: the result code, and a status only after a success.
TEST_F(FtmsControl, EveryOpEveryResult) {
    // Control is taken once and kept through the whole table. A reset row would give it up and
    // turn the later rows into 05.
    connect(kApp);
    write(kApp, "00");
    struct Case {
        const char* write;
        Result machine;     // what the machine says, when the request reaches it
        const char* reply;
        const char* status;  // after the reply, to the status subscribers
    };
    // Where the machine says Success but the reply is a refusal, the server turns the op down
    // itself: 0252 is a byte short, 0700 a byte too long, 0809 an unknown stop kind (all 03),
    // while 09, 0C, 14, 2A and 80 are not offered (02). In 0450 a level of one byte is widened to
    // two in the status.
    const Case cases[] = {
        {"025203", Result::Success, "800201", "055203"},   {"025203", Result::Failed, "800204", nullptr},
        {"0252", Result::Success, "800203", nullptr},       {"032D00", Result::InvalidParameter, "800303", nullptr},
        {"0450", Result::Success, "800401", "075000"},      {"05B400", Result::Failed, "800504", nullptr},
        {"0696", Result::Success, "800602", nullptr},  // heart-rate targets are not offered
        {"07", Result::Success, "800701", "04"},            {"0700", Result::Success, "800703", nullptr},
        {"0802", Result::Success, "800801", "0202"},        {"0801", Result::Success, "800801", "0201"},
        {"0809", Result::Success, "800803", nullptr},       {"09C800", Result::Success, "800902", nullptr},
        {"0C881300", Result::Success, "800C02", nullptr},   {"110000900128", Result::Success, "801103", nullptr},
        {"1301", Result::Success, "801301", nullptr},       {"14B400", Result::Success, "801402", nullptr},
        {"2A", Result::Success, "802A02", nullptr},         {"80", Result::Success, "808002", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        next = {c.machine, std::nullopt, {}};
        std::vector<Sent> want{indication(kApp, c.reply)};
        if (c.status) want.push_back(status(kApp, c.status));
        EXPECT_EQ(write(kApp, c.write), want);
        EXPECT_EQ(server.controller(), kApp) << "a refused op keeps control where it was";
    }
}

TEST_F(FtmsControl, ClampedTargetIsAnnouncedAsSet) {
    connect(kApp);
    write(kApp, "00");
    // The second member is the request as the machine really set it. 16.0 is 1600 = 0x0640, sent
    // as 4006, where the write carried D007, which is 0x07D0 = 2000.
    next = {Result::Success, Request{Op::TargetSpeed, 16.0}, {}};
    EXPECT_EQ(write(kApp, "02D007"), (std::vector{indication(kApp, "800201"), status(kApp, "054006")}))
        << "asked 20 km/h, the machine's top is 16: the status says 16";
}

TEST_F(FtmsControl, SpinDownReplyCarriesItsSpeeds) {
    connect(kApp);
    write(kApp, "00");
    // The third member is appended unchanged after the result code: 80 13 01, then E803 and D007,
    // little-endian 1000 and 2000. The spin-down gets no status.
    next = {Result::Success, std::nullopt, *parseHex("E803D007")};
    EXPECT_EQ(write(kApp, "1301"), std::vector{indication(kApp, "801301E803D007")});
}

TEST_F(FtmsControl, OneControllerAtATime) {
    connect(kApp);
    connect(kOther);
    write(kApp, "00");
    EXPECT_EQ(write(kOther, "00"), std::vector{indication(kOther, "800005")}) << "control is held by another";
    EXPECT_EQ(write(kOther, "025203"), std::vector{indication(kOther, "800205")});
    EXPECT_EQ(write(kApp, "00"), std::vector{indication(kApp, "800001")}) << "asking again keeps it";

    // The status of a change goes to every subscriber.
    EXPECT_EQ(write(kApp, "025203"),
              (std::vector{indication(kApp, "800201"), status(kApp, "055203"), status(kOther, "055203")}));

    // Reset gives control up; the other may take it then.
    EXPECT_EQ(write(kApp, "01"), (std::vector{indication(kApp, "800101"), status(kApp, "01"), status(kOther, "01")}));
    EXPECT_EQ(lost, (std::vector<std::pair<CentralId, LostReason>>{{kApp, LostReason::Reset}}));
    EXPECT_EQ(write(kApp, "025203"), std::vector{indication(kApp, "800205")}) << "after reset, ask again";
    EXPECT_EQ(write(kOther, "00"), std::vector{indication(kOther, "800001")});
}

TEST_F(FtmsControl, TheMachineMayRefuseControl) {
    connect(kApp);
    // Request control goes to the machine as a target does, so the machine decides: NotPermitted
    // becomes 05 and nobody is made controller.
    next = {Result::NotPermitted, std::nullopt, {}};
    EXPECT_EQ(write(kApp, "00"), std::vector{indication(kApp, "800005")});
    EXPECT_FALSE(server.controller());
}

TEST_F(FtmsControl, ControlLostOnDisconnectAndRevoke) {
    connect(kApp);
    connect(kOther);
    write(kApp, "00");
    server.disconnected(kApp);
    EXPECT_FALSE(server.controller());
    EXPECT_EQ(lost.back(), std::pair(kApp, LostReason::Disconnected));
    EXPECT_EQ(server.subscribers(uuid::machineStatus), std::set{kOther}) << "a gone central is told nothing";

    write(kOther, "00");
    sent.clear();
    server.revoke();
    EXPECT_EQ(sent, std::vector{status(kOther, "FF")});
    EXPECT_EQ(lost.back(), std::pair(kOther, LostReason::Revoked));
    // Revoking takes control but leaves the subscriptions, so kOther gets result 05 in an
    // indication and not an ATT error.
    EXPECT_EQ(write(kOther, "07"), std::vector{indication(kOther, "800705")});

    sent.clear();
    server.revoke();
    EXPECT_TRUE(sent.empty()) << "nobody to take control from";
}

TEST_F(FtmsControl, AttErrorsBeforeAnyOp) {
    server.subscribe(kApp, uuid::machineStatus, true);
    EXPECT_EQ(server.write(kApp, *parseHex("00")), att::kCccdImproper) << "indications of the control point are off";
    server.subscribe(kApp, uuid::controlPoint, true);
    // An empty value names no op to answer, so it ends in an ATT error. Neither failed write may
    // send anything or reach the machine.
    EXPECT_EQ(server.write(kApp, {}), att::kInvalidLength);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(applied.empty());
    server.subscribe(kApp, uuid::controlPoint, false);
    EXPECT_FALSE(server.subscribed(kApp, uuid::controlPoint));
}

TEST_F(FtmsControl, MachineEventsAreAnnounced) {
    connect(kApp);
    // Nobody holds control here: events of the machine go to the status subscribers regardless. 03
    // stands alone, while the user's stop carries its kind, 02 for pause.
    server.announce({StatusCode::StoppedBySafetyKey, {}, std::nullopt});
    server.announce({StatusCode::StoppedByUser, StopKind::Pause, std::nullopt});
    EXPECT_EQ(sent, (std::vector{status(kApp, "03"), status(kApp, "0202")}));
}

}  // namespace
