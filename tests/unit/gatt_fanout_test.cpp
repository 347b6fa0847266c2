// Two transports served as one: each central keeps its own id across them, what is sent goes to
// the transport it came from, and one transport that cannot start leaves the other serving.

#include <gtest/gtest.h>

#include "ftms/GattFanout.h"
#include "ftms/LocalGatt.h"

namespace {

using namespace ftms;

// A transport whose start fails with this text, to play the one that cannot serve.
std::unique_ptr<GattServer> refusing() {
    auto g = std::make_unique<LocalGatt>();
    g->refuse("no adapter");
    return g;
}

struct Fanout {
    Fanout() {
        auto a = std::make_unique<LocalGatt>(), b = std::make_unique<LocalGatt>();
        // Taken before the move: the fanout owns the transports from then on, and these plain
        // pointers let a test act on each side while fan lives.
        ble = a.get();
        net = b.get();
        std::vector<std::unique_ptr<GattServer>> both;
        both.push_back(std::move(a));
        both.push_back(std::move(b));
        fan = std::make_unique<GattFanout>(std::move(both));
        // The handlers capture this, so the fixture must stay where it was built. Reads give 01
        // whatever is asked, and writes note the central's id as the fanout reports it.
        fan->setHandlers({[this](CentralId c) { connected.push_back(c); }, [](CentralId) {},
                          [](CentralId, std::uint16_t) -> std::optional<Bytes> { return Bytes{1}; },
                          [this](CentralId c, std::uint16_t, const Bytes&) {
                              wrote.push_back(c);
                              return std::uint8_t{0};
                          },
                          [](CentralId, std::uint16_t, bool) {}});
    }
    LocalGatt *ble = nullptr, *net = nullptr;
    std::unique_ptr<GattFanout> fan;
    std::vector<CentralId> connected, wrote;
};

TEST(GattFanout, CentralsOfBothTransportsStayApart) {
    Fanout f;
    std::string why;
    ASSERT_TRUE(f.fan->start({}, {"Trelvo", machineType::Treadmill, {}, ""}, &why));
    EXPECT_TRUE(f.ble->started());
    EXPECT_TRUE(f.net->started());
    EXPECT_EQ(f.net->advertisement().name, "Trelvo");
    f.ble->setPeerName(1, "AA:BB");
    f.net->setPeerName(1, "192.168.1.20");
    f.ble->connect(1);
    // Each transport has its own numbering, so id 1 occurs twice; only the fanout's ids tell the
    // two centrals apart.
    f.net->connect(1);  // the same id on its own transport
    ASSERT_EQ(f.connected.size(), 2u);
    EXPECT_NE(f.connected[0], f.connected[1]);
    EXPECT_EQ(f.fan->peerName(f.connected[0]), "AA:BB");
    EXPECT_EQ(f.fan->peerName(f.connected[1]), "192.168.1.20");
    f.net->write(1, uuid::controlPoint, {0});
    EXPECT_EQ(f.wrote, std::vector<CentralId>{f.connected[1]});
    EXPECT_EQ(f.net->read(1, uuid::controlPoint), "01");

    // The way back: the fanout's id leads to net and becomes 1 again there.
    f.fan->send(f.connected[1], uuid::controlPoint, {0x80, 0x00, 0x01});
    EXPECT_TRUE(f.ble->takeAll(1).empty()) << "nothing to the other transport's central";
    const auto sent = f.net->take(1, uuid::controlPoint);
    EXPECT_EQ(sent, std::vector<std::string>{"800001"});

    f.fan->stop();
    EXPECT_FALSE(f.ble->started());
    EXPECT_FALSE(f.net->started());
}

TEST(GattFanout, OneTransportThatCannotStartLeavesTheOther) {
    auto net = std::make_unique<LocalGatt>();
    LocalGatt* served = net.get();
    std::vector<std::unique_ptr<GattServer>> both;
    // The failing transport comes first, so start must go on after a failure to reach the second.
    both.push_back(refusing());
    both.push_back(std::move(net));
    GattFanout fan(std::move(both));
    std::string why;
    // One transport that starts is enough for true, so a filled why does not mean that start
    // failed. serving() tells which ones run, in the order they were given.
    EXPECT_TRUE(fan.start({}, {}, &why));
    EXPECT_EQ(why, "no adapter") << "what the other said is kept";
    EXPECT_EQ(fan.serving(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(served->started());

    std::vector<std::unique_ptr<GattServer>> none;
    none.push_back(refusing());
    GattFanout alone(std::move(none));
    // With no transport able to serve, start as a whole fails.
    EXPECT_FALSE(alone.start({}, {}, &why));
    EXPECT_EQ(why, "no adapter");
}

}  // namespace
