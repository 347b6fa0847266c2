// The Bluetooth serial-port link over a scripted socket: bytes become frames whatever the chunks,
// a partial frame goes after a silence, frames go out only while connected, and every end is
// reported once.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RfcommConsoleLink.h"
#include "engine/Loop.h"

namespace {

using Events = std::vector<std::string>;

// The size is passed along with the pointer because frames contain zero bytes: "A1AAAA0100" ends
// in 00, and a plain C string would stop there.
QByteArray bytesOf(const std::string& hexFrame) {
    const std::string b = engine::frameToBytes(hexFrame);
    return QByteArray(b.data(), qsizetype(b.size()));
}

// Events are fired by the test itself; what the link asked for is recorded.
class FakeSerialSocket final : public SerialSocket {
  public:
    void setEvents(SerialSocketEvents e) override { events = std::move(e); }
    void connectToPeer() override {
        calls.push_back("connect");
        connectedNow = false;
    }
    bool write(const QByteArray& bytes) override {
        // A write before connected(), or after abort() or end(), is refused and leaves no trace in
        // calls, so writes() shows just what the socket accepted.
        if (!connectedNow) return false;
        calls.push_back("write " +
                        engine::bytesToFrame(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
        return true;
    }
    void abort() override {
        calls.push_back("abort");
        connectedNow = false;
    }
    QString peerName() const override { return QStringLiteral("Bike 7"); }

    void connected() {
        connectedNow = true;
        if (events.connected) events.connected();
    }
    void receive(const QByteArray& bytes) {
        if (events.received) events.received(bytes);
    }
    void end() {
        connectedNow = false;
        if (events.ended) events.ended();
    }
    Events writes() const {
        Events out;
        // rfind with start position 0 is a prefix test; it leaves out the "connect" and "abort"
        // entries.
        for (const auto& c : calls)
            if (c.rfind("write ", 0) == 0) out.push_back(c);
        return out;
    }

    SerialSocketEvents events;
    Events calls;
    bool connectedNow = false;
};

struct Rig {
    Rig() {
        auto owned = std::make_unique<FakeSerialSocket>();
        // The raw pointer is taken before the move, because owned is empty afterwards. From then
        // on the link owns the socket, so this pointer must not be used once link is gone.
        socket = owned.get();
        link = std::make_unique<RfcommConsoleLink>(loop, std::move(owned));
        link->setReadStringRef([this](const std::string& f) { events.push_back("frame " + f); });
        link->setIsConnectingRef([this] { events.push_back("connecting"); });
        link->setIsDisConnectingRef([this] { events.push_back("disconnecting"); });
    }
    void openAndConnect() {
        link->open();
        socket->connected();
    }

    // Declared before link, so that it is destroyed after it: members go in reverse order.
    engine::VirtualLoop loop;
    FakeSerialSocket* socket = nullptr;
    std::unique_ptr<RfcommConsoleLink> link;
    Events events;
};

TEST(RfcommLink, BytesBecomeFramesWhateverTheChunks) {
    // Ten bytes, two frames of five. The third case below cuts them into 3, 4 and 3 bytes, so its
    // middle chunk holds the end of one frame and the start of the next.
    const QByteArray two = bytesOf("A1AAAA0100") + bytesOf("04AA112D00");
    struct Case {
        const char* what;
        std::vector<QByteArray> chunks;
    };
    const Case cases[] = {
        {"at once", {two}},
        {"byte by byte",
         [&] {
             std::vector<QByteArray> out;
             for (char b : two) out.push_back(QByteArray(1, b));
             return out;
         }()},
        {"split inside both frames", {two.left(3), two.mid(3, 4), two.mid(7)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so that bytes left over from one way of chunking cannot
        // complete a frame in the next.
        Rig r;
        r.openAndConnect();
        for (const auto& chunk : c.chunks) r.socket->receive(chunk);
        EXPECT_EQ(r.events, (Events{"connecting", "frame A1AAAA0100", "frame 04AA112D00"}));
    }
}

TEST(RfcommLink, APartialFrameIsDroppedAfterASilence) {
    Rig r;
    r.openAndConnect();
    r.socket->receive(QByteArray("\xA1\x81\xAA", 3));  // a frame whose end was lost
    // Virtual time, so nothing really waits. Without the drop, the three old bytes would join the
    // first two of the next frame and come out as A181AAE6AA, and later frames would stay shifted.
    r.loop.advance(150);
    r.socket->receive(bytesOf("E6AA000000"));
    EXPECT_EQ(r.events, (Events{"connecting", "frame E6AA000000"}));
}

TEST(RfcommLink, FramesGoOutOnlyWhileTheLinkIsOpenAndConnected) {
    Rig r;
    r.link->speakString("0400000000");  // not open
    r.link->open();
    r.link->speakString("0400000000");  // not connected yet
    r.socket->connected();
    r.link->speakString("0400000000");
    r.link->speakString("not a frame");
    // Four bytes, one short of a frame. Of the six speakString calls in this test, the third alone
    // meets all conditions.
    r.link->speakString("04000000");
    r.link->close();
    r.link->speakString("0400000000");
    EXPECT_EQ(r.socket->writes(), Events{"write 0400000000"});
}

TEST(RfcommLink, EveryWayTheLinkEndsIsReportedOnce) {
    struct Case {
        const char* what;
        bool connect;
        int ends;  // the socket reports its end this often (an error, then the disconnect)
        Events want;
    };
    const Case cases[] = {
        {"the connect fails", false, 1, {"disconnecting"}},
        {"an error, then the disconnect", true, 2, {"connecting", "disconnecting"}},
        {"the peer goes", true, 1, {"connecting", "disconnecting"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.link->open();
        // Without this step the socket ends while still connecting, so "disconnecting" is expected
        // with no "connecting" before it.
        if (c.connect) r.socket->connected();
        for (int i = 0; i < c.ends; ++i) r.socket->end();
        EXPECT_EQ(r.events, c.want);
    }
}

TEST(RfcommLink, CloseIsSilentAndTheLinkOpensAgain) {
    Rig r;
    r.openAndConnect();
    r.link->close();
    r.socket->receive(bytesOf("A1AAAA0100"));  // late events of the old connection
    r.socket->end();
    // After close() neither the late frame nor the late end is passed on; the list still holds
    // just the first connect.
    EXPECT_EQ(r.events, Events{"connecting"});

    r.link->open();
    r.socket->end();  // this connect fails
    // The same link and socket are used for a third open, after one deliberate close and one
    // failed connect.
    r.openAndConnect();
    r.socket->receive(bytesOf("A1AAAA0100"));
    // The list covers the whole test: its first entry is from before the close, the second from
    // the failed connect, and the last two from the final connection.
    EXPECT_EQ(r.events, (Events{"connecting", "disconnecting", "connecting", "frame A1AAAA0100"}));
    EXPECT_EQ(r.link->describe(), "Bluetooth Bike 7");
}

}  // namespace
