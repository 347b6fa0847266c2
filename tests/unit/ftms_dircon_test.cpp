// Direct Connect messages byte for byte, and one connection's session against the control point.

#include <gtest/gtest.h>

#include "ftms/Characteristics.h"
#include "ftms/DirCon.h"
#include "ftms/DirConSession.h"

namespace {

using namespace ftms;
using dircon::Message;

// Dereferences the parsed value unchecked, so it is for text known to be valid hex.
Bytes hex(std::string_view text) { return *parseHex(text); }
// The 16-bit id 2AD9 set into the Bluetooth base UUID, as it goes over the wire: 16 bytes,
// big-endian.
const std::string kCp = "00002AD900001000800000805F9B34FB";

TEST(FtmsDirCon, WorkedExample) {
    // The header is six bytes: version 01, message 04, sequence 07, result 00, then a big-endian
    // length. 0013 is 19: 16 for the UUID and 3 for the value.
    const Message request{0x04, 7, 0, dircon::uuidValueData(uuid::controlPoint, hex("032D00"))};
    EXPECT_EQ(hexText(dircon::encode(request)), "010407000013" + kCp + "032D00");
    const Message response{0x04, 7, 0, dircon::uuidBytes(uuid::controlPoint)};
    EXPECT_EQ(hexText(dircon::encode(response)), "010407000010" + kCp);
    const Message note{0x06, 0, 0, dircon::uuidValueData(uuid::controlPoint, hex("800301"))};
    EXPECT_EQ(hexText(dircon::encode(note)), "010600000013" + kCp + "800301");
}

TEST(FtmsDirCon, ReaderCutsTheStream) {
    const Bytes a = dircon::encode({0x01, 1, 0, {}});
    const Bytes b = dircon::encode({0x03, 2, 0, dircon::uuidBytes(uuid::feature)});
    Bytes stream = a;
    stream.insert(stream.end(), b.begin(), b.end());
    dircon::Reader r;
    std::vector<Message> got;
    // Single bytes make the reader hold partial headers and bodies; next() may yield a message
    // only once its last byte is in. The first message has no body, so its header alone completes
    // it.
    for (auto byte : stream) {  // one byte at a time
        r.feed(&byte, 1);
        while (auto m = r.next()) got.push_back(*m);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (Message{0x03, 2, 0, dircon::uuidBytes(uuid::feature)}));
    EXPECT_EQ(r.buffered(), 0u);

    // Six bytes are a whole header, so the refusal comes from the version byte 02 and not from
    // missing input.
    r.feed(hex("020100000000"));
    EXPECT_FALSE(r.next());
    EXPECT_TRUE(r.broken()) << "a header of another version cannot be read on";
}

TEST(FtmsDirCon, DataShapes) {
    EXPECT_EQ(dircon::parseServices(dircon::servicesData({0x1826, 0x180D})), (std::vector<std::uint16_t>{0x1826, 0x180D}));
    EXPECT_FALSE(dircon::parseServices(hex("0000")));
    const std::vector<dircon::CharacteristicEntry> chars{{0x2ACC, 0x01}, {0x2AD9, 0x0A}};
    EXPECT_EQ(dircon::parseCharacteristics(dircon::characteristicsData(0x1826, chars)),
              (dircon::CharacteristicList{0x1826, chars}));
    // After the service's UUID comes one lone byte, too little for an entry, and the whole parse
    // fails.
    EXPECT_FALSE(dircon::parseCharacteristics(hex(kCp + "00")));
    EXPECT_EQ(dircon::parseEnable(dircon::enableData(0x2AD9, true)), std::pair(std::uint16_t{0x2AD9}, true));
    EXPECT_FALSE(dircon::parseEnable(hex(kCp + "02")));
    EXPECT_EQ(dircon::serviceList({0x1826, 0x1818}), "0x1826,0x1818");
    // Short ids with or without 0x, blanks and full UUIDs are all taken; an entry that cannot be
    // read is skipped and does not spoil the rest.
    EXPECT_EQ(dircon::parseServiceList("0x1826, 1818,0000180D-0000-1000-8000-00805F9B34FB,junk"),
              (std::vector<std::uint16_t>{0x1826, 0x1818, 0x180D}));
}

// A message goes from the session through the handlers to the control server, whose reply comes
// back through session.send. The server's callback uses session, a member declared later, which
// works because it first runs after both are built.
struct FtmsDirConSession : ::testing::Test {
    std::vector<ServiceDef> services{
        {uuid::fitnessMachine,
         {{uuid::feature, dircon::prop::Read},
          {uuid::treadmillData, dircon::prop::Notify},
          {uuid::controlPoint, dircon::prop::Write | dircon::prop::Indicate},
          {uuid::machineStatus, dircon::prop::Notify}}}};
    ControlServer control{target::Inclination,
                          {[](CentralId, const Request&) { return ControlServer::Outcome{}; }, {},
                           [this](CentralId, std::uint16_t ch, const Bytes& v) { session.send(ch, v); }}};
    GattHandlers handlers{{},
                          {},
                          [](CentralId, std::uint16_t ch) -> std::optional<Bytes> {
                              if (ch == uuid::feature) return encodeFeatures({feature::Inclination, target::Inclination});
                              return std::nullopt;
                          },
                          [this](CentralId c, std::uint16_t, const Bytes& v) { return control.write(c, v); },
                          [this](CentralId c, std::uint16_t ch, bool on) { control.subscribe(c, ch, on); }};
    std::vector<std::string> out;
    DirConSession session{1, services, handlers, [this](const Bytes& b) { out.push_back(hexText(b)); }};

    // Sends one message and returns all the session put out while receiving it, so an indication
    // caused by a write shows up after the response.
    std::vector<std::string> ask(const Message& m) {
        out.clear();
        const Bytes b = dircon::encode(m);
        EXPECT_TRUE(session.receive(b.data(), b.size()));
        return std::exchange(out, {});
    }
};

TEST_F(FtmsDirConSession, DiscoverReadSubscribeControl) {
    EXPECT_EQ(ask({0x01, 1, 0, {}}), std::vector<std::string>{"010101000010" + hexText(dircon::uuidBytes(0x1826))});
    const auto chars = ask({0x02, 2, 0, dircon::uuidBytes(0x1826)});
    ASSERT_EQ(chars.size(), 1u);
    // Twelve hex digits are the six header bytes; the rest is the body.
    const auto list = dircon::parseCharacteristics(hex(chars[0].substr(12)));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->characteristics.size(), 4u);
    EXPECT_EQ(list->characteristics[2], (dircon::CharacteristicEntry{uuid::controlPoint, 0x0A}));

    // 0018 is 24 bytes: the UUID and two little-endian 32-bit words, 8 for the machine's features
    // and 2 for its targets.
    EXPECT_EQ(ask({0x03, 3, 0, dircon::uuidBytes(uuid::feature)}),
              std::vector<std::string>{"010303000018" + hexText(dircon::uuidBytes(uuid::feature)) + "0800000002000000"});

    // A write before indications are on fails; then the worked example.
    EXPECT_EQ(ask({0x04, 4, 0, dircon::uuidValueData(uuid::controlPoint, hex("00"))}),
              std::vector<std::string>{"010404060000"});
    EXPECT_EQ(ask({0x05, 5, 0, dircon::enableData(uuid::controlPoint, true)}),
              std::vector<std::string>{"010505000010" + kCp});
    // Control has to be taken first, or the incline below would be indicated as 800305.
    ask({0x04, 6, 0, dircon::uuidValueData(uuid::controlPoint, hex("00"))});
    EXPECT_EQ(ask({0x04, 7, 0, dircon::uuidValueData(uuid::controlPoint, hex("032D00"))}),
              (std::vector<std::string>{"010407000010" + kCp, "010600000013" + kCp + "800301"}))
        << "the response first, then the indication; no status, its notifications are off";
}

TEST_F(FtmsDirConSession, Errors) {
    // The UUID as text lets a case add a flag byte of 07, which enableData with its bool cannot
    // produce.
    const std::string feature = hexText(dircon::uuidBytes(uuid::feature));
    struct Case {
        Message m;
        const char* reply;
    };
    // Each reply repeats the message id and sequence, puts the error in the fourth byte and has no
    // body. A UUID cut short gets the same 04 as an unknown characteristic.
    const Case cases[] = {
        {{0x02, 1, 0, dircon::uuidBytes(0x180D)}, "010201030000"},                       // no such service
        {{0x03, 2, 0, dircon::uuidBytes(0x2A37)}, "010302040000"},                       // no such characteristic
        {{0x03, 3, 0, dircon::uuidBytes(uuid::controlPoint)}, "010303050000"},           // not readable
        {{0x04, 4, 0, dircon::uuidValueData(uuid::feature, hex("00"))}, "010404050000"}, // not writable
        {{0x05, 5, 0, dircon::enableData(uuid::feature, true)}, "010505050000"},         // cannot notify
        {{0x05, 6, 0, *parseHex(feature + "07")}, "010506020000"},                       // neither on nor off
        {{0x42, 8, 0, {}}, "014208010000"},
        {{0x03, 9, 0, hex("0102")}, "010309040000"},                                     // too short for a UUID
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(ask(c.m), std::vector<std::string>{c.reply});
    }
    EXPECT_TRUE(ask({0x06, 0, 0, dircon::uuidValueData(uuid::feature, {})}).empty())
        << "a client's notification is not answered: the answer would look like one of ours";
    // The session itself filters by subscription: this send does not pass through the control
    // server and still puts nothing out.
    session.send(uuid::treadmillData, hex("0000"));
    EXPECT_TRUE(out.empty()) << "notifications nobody enabled are not sent";
}

}  // namespace
