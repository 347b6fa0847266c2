// The standard fitness-machine characteristics, byte for byte: the worked examples first, then a
// round trip and the peers' variants for every characteristic.

#include <gtest/gtest.h>

#include "ftms/Characteristics.h"
#include "ftms/ControlPoint.h"
#include "ftms/MachineData.h"

namespace {

using namespace ftms;

// Dereferences the parse result as it is, so the text has to be valid hex with two digits to a
// byte.
Bytes hex(std::string_view text) { return *parseHex(text); }

// Decoded values are raw × resolution: equal to what was sent to the last bit only sometimes.
void expectSame(const MachineData& got, const MachineData& want) {
    // Compares field by field, so a failure names the index. A field must be present on both sides
    // or on neither before its value is read. The ASSERT leaves this helper, not the test that
    // called it.
    for (std::size_t i = 0; i < want.values.size(); ++i) {
        ASSERT_EQ(got.values[i].has_value(), want.values[i].has_value()) << "field " << i;
        if (want.values[i]) {
            EXPECT_NEAR(*got.values[i], *want.values[i], 1e-9) << "field " << i;
        }
    }
    EXPECT_EQ(got.backward, want.backward);
}

// Numbers are little-endian. The treadmill's flags 0C05 read as 0x050C: bits 2, 3, 8 and 10, for
// distance, incline with ramp angle, heart rate and elapsed time. Speed has no such bit; it is
// there because bit 0 is clear. Then 10 km/h is 1000 (E803), 1234 m takes three bytes (D20400),
// and 5 % is 50 (3200).
TEST(FtmsData, WorkedExamples) {
    MachineData tread;
    tread.set(Field::InstSpeed, 10);
    tread.set(Field::TotalDistance, 1234);
    tread.set(Field::Incline, 5);
    tread.set(Field::RampAngle, 2.9);
    tread.set(Field::HeartRate, 140);
    tread.set(Field::ElapsedTime, 600);
    const auto t = encodeData(MachineKind::Treadmill, tread);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(hexText(t[0]), "0C05E803D204003200" "1D008C5802");
    expectSame(*decodeData(MachineKind::Treadmill, t[0]), tread);

    MachineData bike;
    bike.set(Field::InstSpeed, 30);
    bike.set(Field::InstCadence, 90);
    bike.set(Field::InstPower, 200);
    bike.set(Field::HeartRate, 150);
    const auto b = encodeData(MachineKind::IndoorBike, bike);
    ASSERT_EQ(b.size(), 1u);
    // Flags 0x0244 are bits 2, 6 and 9: cadence, power and heart rate. Speed 30 is 3000 (B80B),
    // and cadence counts in halves, so 90 rpm goes out as 180 (B400).
    EXPECT_EQ(hexText(b[0]), "4402B80BB400C80096");
    expectSame(*decodeData(MachineKind::IndoorBike, b[0]), bike);
}

// Every field of every kind once, through encode and decode, with its resolution.
TEST(FtmsData, EveryFieldRoundTrips) {
    struct Case {
        MachineKind kind;
        std::vector<std::pair<Field, double>> fields;
    };
    // Fields that share one flag bit are set together, such as incline with ramp angle or the
    // three energy values. Some values test the width and the sign: 70000 m does not fit 16 bits,
    // and the incline of -2.5 needs a signed field.
    const Case cases[] = {
        {MachineKind::Treadmill,
         {{Field::InstSpeed, 8.5}, {Field::AvgSpeed, 7.25}, {Field::TotalDistance, 70000}, {Field::Incline, -2.5},
          {Field::RampAngle, -1.4}, {Field::PosElevationGain, 12.3}, {Field::NegElevationGain, 4.5},
          {Field::TotalEnergy, 321}, {Field::EnergyPerHour, 600}, {Field::EnergyPerMinute, 10},
          {Field::HeartRate, 171}, {Field::Met, 9.8}, {Field::ElapsedTime, 3599}, {Field::RemainingTime, 60},
          {Field::ForceOnBelt, -12}, {Field::PowerOutput, 250}}},
        {MachineKind::IndoorBike,
         {{Field::InstSpeed, 31.5}, {Field::AvgSpeed, 28}, {Field::InstCadence, 90.5}, {Field::AvgCadence, 85},
          {Field::TotalDistance, 12000}, {Field::Resistance, 12}, {Field::InstPower, 210}, {Field::AvgPower, 180},
          {Field::TotalEnergy, 300}, {Field::EnergyPerHour, 700}, {Field::EnergyPerMinute, 12},
          {Field::HeartRate, 150}, {Field::Met, 8.1}, {Field::ElapsedTime, 1800}, {Field::RemainingTime, 900}}},
        {MachineKind::CrossTrainer,
         {{Field::InstSpeed, 9.1}, {Field::AvgSpeed, 8}, {Field::TotalDistance, 4000}, {Field::StepRate, 120},
          {Field::AvgStepRate, 110}, {Field::StrideCount, 1500.5}, {Field::PosElevationGain, 15},
          {Field::NegElevationGain, 3}, {Field::Incline, 4}, {Field::RampAngle, 2.3}, {Field::Resistance, 8.5},
          {Field::InstPower, 150}, {Field::AvgPower, 140}, {Field::TotalEnergy, 200}, {Field::EnergyPerHour, 500},
          {Field::EnergyPerMinute, 8}, {Field::HeartRate, 130}, {Field::Met, 6.5}, {Field::ElapsedTime, 1200},
          {Field::RemainingTime, 30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        MachineData d;
        for (auto [f, v] : c.fields) d.set(f, v);
        // The direction has a flag bit in the cross trainer's data, so it is set for that kind
        // alone.
        d.backward = c.kind == MachineKind::CrossTrainer;
        // 20 bytes is what a notification carries at Bluetooth LE's default MTU, and 512 is the
        // longest attribute value. Each record runs through both, once split and once whole.
        for (std::size_t mtu : {20u, 512u}) {
            const auto parts = encodeData(c.kind, d, mtu);
            EXPECT_EQ(parts.size() > 1, mtu == 20) << "a full record fits one value only with a raised MTU";
            MachineData merged;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                EXPECT_LE(parts[i].size(), mtu);
                const auto part = decodeData(c.kind, parts[i]);
                ASSERT_TRUE(part) << hexText(parts[i]);
                // Bit 0 of the flags works the other way round: set means that more parts follow
                // and the speed is absent. A receiver knows by the speed that the record is
                // complete, so the encoder has to keep it for the last part.
                EXPECT_EQ(part->has(Field::InstSpeed), i + 1 == parts.size()) << "only the last part has the speed";
                // Each part holds some of the fields, so only the merged parts can be compared
                // with the record that was sent.
                mergeData(merged, *part);
            }
            expectSame(merged, d);
        }
    }
}

TEST(FtmsData, PeersVariants) {
    // A cross trainer's flags are three bytes: speed 5.00 km/h, backwards.
    const auto ct = decodeData(MachineKind::CrossTrainer, hex("008000F401"));
    ASSERT_TRUE(ct);
    // The flags 00 80 00 have bit 15 set, for backwards, and bit 0 clear, so the speed follows:
    // F401 is 500, or 5.00 km/h. Reading just two flag bytes would shift the speed by one byte.
    EXPECT_DOUBLE_EQ(*ct->get(Field::InstSpeed), 5);
    EXPECT_TRUE(ct->backward);
    // Treadmill pace as an older machine sends it (u8 km/min × 0.1: 0.2 km/min = 150 s/500 m) and as
    // a newer one (u16 s/500 m).
    const auto oldPace = decodeData(MachineKind::Treadmill, hex("2000E80302"));
    ASSERT_TRUE(oldPace);
    // The flags are the same in both forms, so the length has to tell them apart: one byte left
    // after the speed is the older unit, two are seconds. At 0.2 km/min, 500 m take 2.5 minutes,
    // which is 150 s.
    EXPECT_DOUBLE_EQ(*oldPace->get(Field::InstPace), 150);
    const auto newPace = decodeData(MachineKind::Treadmill, hex("2000E8039600"));
    ASSERT_TRUE(newPace);
    EXPECT_DOUBLE_EQ(*newPace->get(Field::InstPace), 150);
    // Too short, too long, and an empty value are refused.
    for (const char* bad : {"", "0C", "0C05E803D20400320" "01D008C58", "4402B80BB400C8009600", "0000"})
        EXPECT_FALSE(decodeData(MachineKind::IndoorBike, hex(bad)).has_value()) << bad;
}

TEST(FtmsData, ValuesAreHeldToTheirFields) {
    MachineData d;
    d.set(Field::InstSpeed, 900);       // beyond u16 × 0.01
    d.set(Field::Resistance, -40000);   // beyond s16
    const auto parts = encodeData(MachineKind::IndoorBike, d);
    // Values are held at the field's limit, not wrapped: 900 km/h would be 90000, so FFFF goes
    // out, where wrapping would have sent 24464, a believable 244.64 km/h. The resistance stops at
    // -32768, which is 0080 in little-endian.
    EXPECT_EQ(hexText(parts[0]), "2000FFFF0080");
}

// Two 32-bit masks follow each other, features first and targets second. Bits 2, 3, 10 and 12 give
// 0x0000140C, sent as 0C140000; target bits 0 and 1 give 03000000. Seven bytes are refused, as the
// second mask would be cut short.
TEST(FtmsCharacteristics, FeatureStatusRanges) {
    const Features f{feature::TotalDistance | feature::Inclination | feature::HeartRate | feature::ElapsedTime,
                     target::Speed | target::Inclination};
    EXPECT_EQ(hexText(encodeFeatures(f)), "0C14000003000000");
    EXPECT_EQ(decodeFeatures(encodeFeatures(f)), f);
    EXPECT_FALSE(decodeFeatures(hex("0C140000030000")));

    // The flags come first and the status second. Flag bit 0 says that text follows, so an empty
    // text leaves it clear and adds no bytes. Flags 03 also set bit 1, which comes back as the
    // last member.
    EXPECT_EQ(hexText(encodeTrainingStatus({0x0D, "", false})), "000D");
    EXPECT_EQ(hexText(encodeTrainingStatus({0x01, "Go", false})), "0101476F");
    EXPECT_EQ(decodeTrainingStatus(hex("0301476F")), (TrainingStatus{1, "Go", true}));
    EXPECT_FALSE(decodeTrainingStatus(hex("00")));
    EXPECT_FALSE(decodeTrainingStatus(hex("000D41")));  // text without its flag

    struct Case {
        RangeKind kind;
        Range range;
        const char* bytes;
    };
    // A range is minimum, maximum and step, each in its own field's resolution: speed 0.8 is 80
    // (5000), 18 is 1800 (0807) and 0.1 is 10 (0A00). Inclination is signed, so -3 is -30 (E2FF).
    // Heart rate uses one byte for each number, and power whole watts.
    const Case cases[] = {
        {RangeKind::Speed, {0.8, 18, 0.1}, "500008070A00"},
        {RangeKind::Inclination, {-3, 15, 1}, "E2FF96000A00"},
        {RangeKind::Resistance, {1, 15, 1}, "0A0096000A00"},
        {RangeKind::HeartRate, {60, 200, 1}, "3CC801"},
        {RangeKind::Power, {25, 800, 5}, "190020030500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(hexText(encodeRange(c.kind, c.range)), c.bytes);
        const auto back = decodeRange(c.kind, hex(c.bytes));
        ASSERT_TRUE(back);
        // The decoded numbers are products with 0.1 or 0.01, so they are compared with a tolerance
        // and not for equality.
        EXPECT_NEAR(back->min, c.range.min, 1e-9);
        EXPECT_NEAR(back->max, c.range.max, 1e-9);
        EXPECT_NEAR(back->step, c.range.step, 1e-9);
    }
    EXPECT_EQ(decodeRange(RangeKind::Resistance, hex("011001")), (Range{1, 16, 1}));  // the newer 3-byte form
    EXPECT_FALSE(decodeRange(RangeKind::Speed, hex("50000807")));
}

TEST(FtmsCharacteristics, HeartRate) {
    // Flags 06 set both contact bits: the sensor supports contact and has it. 72 fits one byte, so
    // flag bit 0 stays clear.
    const HeartRateMeasurement plain{72, SensorContact::Detected, std::nullopt, {}};
    EXPECT_EQ(hexText(encodeHeartRate(plain)), "0648");
    // 300 is above 255, so bit 0 of the flags is set and the rate takes two bytes, 2C01. Bit 2
    // alone is contact supported but not detected, bit 3 is the energy and bit 4 the intervals:
    // together 1D. Intervals count in 1/1024 s, so 0.5 s is 512 (0002) and 1 s is 1024 (0004).
    const HeartRateMeasurement full{300, SensorContact::NotDetected, 1000, {0.5, 1.0}};
    EXPECT_EQ(hexText(encodeHeartRate(full)), "1D2C01E80300020004");
    EXPECT_EQ(decodeHeartRate(encodeHeartRate(full)), full);
    // 20 bytes hold nine intervals, eight beside the energy.
    const HeartRateMeasurement many{60, SensorContact::NotSupported, std::nullopt, std::vector<double>(12, 1.0)};
    // Flags and rate take 2 of the 20 bytes, which leaves 18 for nine intervals of 2 bytes. The
    // energy takes 2 more, so eight fit. The surplus is dropped, and the value is still valid.
    EXPECT_EQ(decodeHeartRate(encodeHeartRate(many))->rrSeconds.size(), 9u);
    auto withEnergy = many;
    withEnergy.energyKj = 5;
    EXPECT_EQ(decodeHeartRate(encodeHeartRate(withEnergy))->rrSeconds.size(), 8u);
    // The detected bit without the supported bit means nothing, so the contact reads as not
    // supported.
    EXPECT_EQ(decodeHeartRate(hex("0248"))->contact, SensorContact::NotSupported);
    // Refused are an empty value, flags with no rate, an energy flag with no energy after it, and
    // an interval cut in half.
    for (const char* bad : {"", "01", "0848", "104800"}) EXPECT_FALSE(decodeHeartRate(hex(bad))) << bad;
}

// Flags and watts come first, and each optional field sets its own flag. The crank data sets
// 0x0020 and adds the revolution count, 100 (6400), and the time of the last one in 1/1024 s, 2048
// (0008).
TEST(FtmsCharacteristics, CyclingPower) {
    PowerMeasurement m;
    m.watts = 180;
    EXPECT_EQ(hexText(encodePower(m)), "0000B400");
    m.crank = PowerMeasurement::Revs{100, 2048};
    EXPECT_EQ(hexText(encodePower(m)), "2000B40064000008");

    // Sets the optional fields together, so one field of the wrong width would shift what follows
    // it. 70000 wheel revolutions need the 32-bit count, while 65535 is the highest a 16-bit crank
    // count can hold.
    PowerMeasurement all;
    all.watts = -5;
    all.pedalBalancePct = 50.5;
    all.balanceLeft = true;
    all.accumulatedTorqueNm = 10.5;
    all.torqueFromCrank = true;
    all.wheel = PowerMeasurement::Revs{70000, 4000};
    all.crank = PowerMeasurement::Revs{65535, 1024};
    all.extremeForceN = std::pair{300, -20};
    all.extremeTorqueNm = std::pair{40.25, -2.5};
    all.extremeAnglesDeg = std::pair{350, 170};
    all.topDeadSpotDeg = 10;
    all.bottomDeadSpotDeg = 190;
    all.accumulatedEnergyKj = 400;
    all.offsetCompensation = true;
    // Plain equality works here because the fractions, such as 50.5 and 40.25, are binary
    // fractions that fit the field's resolution and come back unchanged.
    EXPECT_EQ(decodePower(encodePower(all)), all);
    // The crank flag promises a count and a time, but just the count follows.
    EXPECT_FALSE(decodePower(hex("2000B4006400")));

    // One crank revolution per second gives 60 rpm, across the counters' wrap-around.
    EXPECT_DOUBLE_EQ(*crankCadenceRpm({65535, 65000}, {0, static_cast<std::uint16_t>(65000 + 1024)}), 60);
    // The same reading twice has no time between its events, so there is no cadence to give, which
    // is not the same as 0 rpm.
    EXPECT_FALSE(crankCadenceRpm({5, 100}, {5, 100}));

    EXPECT_EQ(hexText(encodeU32(powerFeature::CrankRevolutions)), "08000000");
    EXPECT_EQ(decodeU32(hex("08000000")), 8u);
    EXPECT_EQ(decodeU8(hex("0C")), 12);
    // The width must match exactly: a spare byte is refused, not ignored.
    EXPECT_FALSE(decodeU8(hex("0C00")));
}

// Text goes out without a terminator, but some peers pad theirs with zero bytes, so decoding drops
// those at the end. The PnP id is one byte and three little-endian 16-bit numbers: 0x1234 becomes
// 3412.
TEST(FtmsCharacteristics, DeviceInformation) {
    EXPECT_EQ(hexText(encodeText("Trelvo")), "5472656C766F");
    EXPECT_EQ(decodeText(hex("5472656C766F0000")), "Trelvo");
    const PnpId id{2, 0x1234, 0x0001, 0x0100};
    EXPECT_EQ(hexText(encodePnpId(id)), "02341201000001");
    EXPECT_EQ(decodePnpId(encodePnpId(id)), id);
}

TEST(FtmsUuid, Forms) {
    // The bytes are kept in the order in which the UUID is written, so the short id sits in bytes
    // 2 and 3. A radio stack that wants little-endian order has to reverse them.
    const Uuid128 cp = toUuid128(0x2AD9);
    EXPECT_EQ(hexText(Bytes(cp.begin(), cp.end())), "00002AD900001000800000805F9B34FB");
    EXPECT_EQ(uuid128Text(toUuid128(0x1826)), "00001826-0000-1000-8000-00805F9B34FB");
    for (const char* text : {"0x2AD9", "2ad9", "2AD9", "00002AD9-0000-1000-8000-00805F9B34FB"})
        EXPECT_EQ(parseUuid16(text), 0x2AD9) << text;
    // The UUID ending in FC differs from the Bluetooth base in its last digit. It has no 16-bit
    // form, although its first part looks like one.
    for (const char* text : {"", "2AD", "0x2AD9F", "00002AD9-0000-1000-8000-00805F9B34FC", "zzzz"})
        EXPECT_FALSE(parseUuid16(text)) << text;
    auto other = toUuid128(0x2AD9);
    // Changes one bit outside the short id. toUuid16 has to compare the rest of the UUID with the
    // base, or a vendor's own UUID would pass for 2AD9.
    other[15] ^= 1;
    EXPECT_FALSE(toUuid16(other));
}

TEST(FtmsControlPoint, WorkedExamples) {
    struct Case {
        Request request;
        const char* bytes;
        const char* status;
    };
    // A request is its op code and scaled parameters: 4.5 % is 45 (2D00), 8.5 km/h is 850 (5203).
    // The status that tells other clients has a code of its own, 06 for op 03, but the same
    // parameters. The simulation packs wind 0, grade 4 as 400 (9001), rolling resistance 0.004 as
    // 40 (28) and wind resistance 0.51 as 51 (33).
    const Case cases[] = {
        {{Op::RequestControl, {}}, "00", nullptr},
        {{Op::TargetInclination, 4.5}, "032D00", "062D00"},
        {{Op::TargetSpeed, 8.5}, "025203", "055203"},
        {{Op::TargetPower, 180.0}, "05B400", "08B400"},
        {{Op::IndoorBikeSimulation, Simulation{0, 4, 0.004, 0.51}}, "110000900128" "33", "120000900128" "33"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(hexText(encodeRequest(c.request)), c.bytes);
        const Parsed p = parseRequest(hex(c.bytes));
        ASSERT_TRUE(p.request);
        EXPECT_EQ(hexText(encodeRequest(*p.request)), c.bytes);
        const auto s = statusFor(*p.request);
        // Taking control changes no target, so statusFor gives nothing for it and the empty text
        // stands for that. The other cases must give exactly the bytes listed.
        EXPECT_EQ(s ? hexText(encodeStatus(*s)) : "", c.status ? c.status : "");
        if (s) {
            EXPECT_EQ(hexText(encodeStatus(*decodeStatus(encodeStatus(*s)))), c.status);
        }
    }
    // A response is 80, the op it answers and the result, then any further bytes as they are. It
    // is refused when the result is missing or when the first byte is not 80.
    EXPECT_EQ(hexText(encodeResponse({0x03, Result::NotPermitted, {}})), "800305");
    EXPECT_EQ(decodeResponse(hex("801301" "E803D007")), (Response{0x13, Result::Success, hex("E803D007")}));
    EXPECT_FALSE(decodeResponse(hex("8003")));
    EXPECT_FALSE(decodeResponse(hex("810301")));
}

// Every op with a right and a wrong parameter: the parser's refusal is the result code the reply carries.
TEST(FtmsControlPoint, ParseEveryOp) {
    struct Case {
        const char* bytes;
        Result refusal;
    };
    // Success in this table means that the request is accepted. The length has to match the op, so
    // both a missing and a spare byte are refused. Where the parameter is a choice, as with 08 and
    // 13, just 01 and 02 are valid. Codes from 15 on are no known op and get NotSupported,
    // whatever follows them.
    const Case cases[] = {
        {"00", Result::Success},       {"0000", Result::InvalidParameter},
        {"01", Result::Success},       {"0101", Result::InvalidParameter},
        {"025203", Result::Success},   {"0252", Result::InvalidParameter},
        {"032D00", Result::Success},   {"032D0000", Result::InvalidParameter},
        {"0450", Result::Success},     {"045000", Result::Success},  // u8 or s16 × 0.1
        {"04", Result::InvalidParameter},
        {"05B400", Result::Success},   {"05", Result::InvalidParameter},
        {"0696", Result::Success},     {"069600", Result::InvalidParameter},
        {"07", Result::Success},       {"0700", Result::InvalidParameter},
        {"0801", Result::Success},     {"0802", Result::Success},
        {"0803", Result::InvalidParameter}, {"08", Result::InvalidParameter},
        {"09C800", Result::Success},   {"0AE803", Result::Success},    {"0B6400", Result::Success},
        {"0C881300", Result::Success}, {"0C8813", Result::InvalidParameter},
        {"0D0807", Result::Success},   {"0E2C015802", Result::Success}, {"0E2C01", Result::InvalidParameter},
        {"0F010002000300", Result::Success},
        {"1001000200030004000500", Result::Success}, {"100100", Result::InvalidParameter},
        {"110000900128" "33", Result::Success}, {"1100009001", Result::InvalidParameter},
        {"12D450", Result::Success},   {"1301", Result::Success},      {"1302", Result::Success},
        {"1303", Result::InvalidParameter},
        {"14B400", Result::Success},
        {"15", Result::NotSupported},  {"7F00", Result::NotSupported}, {"80", Result::NotSupported},
        {"FF", Result::NotSupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Parsed p = parseRequest(hex(c.bytes));
        EXPECT_EQ(p.refusal, c.refusal);
        // A request is there exactly when the refusal is Success, so a caller can test either.
        EXPECT_EQ(p.request.has_value(), c.refusal == Result::Success);
        // The op is given even for a refused request, because the reply has to name the op it
        // answers. Only an empty write has none.
        EXPECT_EQ(p.op, hex(c.bytes)[0]);
    }
    EXPECT_FALSE(parseRequest({}).op);
    // The resistance level 0x50 is 80 tenths, 8, whether it comes in one byte or two. The
    // inclination E2FF has to be read as signed: -30 tenths, so -3.
    EXPECT_DOUBLE_EQ(*number(*parseRequest(hex("045000")).request), 8);
    EXPECT_DOUBLE_EQ(*number(*parseRequest(hex("0450")).request), 8);
    EXPECT_DOUBLE_EQ(*number(*parseRequest(hex("03E2FF")).request), -3);
}

TEST(FtmsStatus, Codes) {
    // The parameter's type depends on the code: none, a stop kind, one number or a list of zone
    // times. The spin-down state is kept in a member of its own. Scales differ too: resistance 8
    // is 80 (5000), cadence 90 is 180 halves (B400), and 5000 m takes three bytes (881300).
    const std::pair<Status, const char*> cases[] = {
        {{StatusCode::Reset, {}, std::nullopt}, "01"},
        {{StatusCode::StoppedByUser, StopKind::Pause, std::nullopt}, "0202"},
        {{StatusCode::StoppedBySafetyKey, {}, std::nullopt}, "03"},
        {{StatusCode::StartedByUser, {}, std::nullopt}, "04"},
        {{StatusCode::TargetResistanceChanged, 8.0, std::nullopt}, "075000"},
        {{StatusCode::TargetHeartRateChanged, 140.0, std::nullopt}, "098C"},
        {{StatusCode::TargetDistanceChanged, 5000.0, std::nullopt}, "0D881300"},
        {{StatusCode::TargetTime3ZonesChanged, std::vector<double>{1, 2, 3}, std::nullopt}, "10010002000300"},
        {{StatusCode::SpinDownStatus, {}, 4}, "1404"},
        {{StatusCode::TargetCadenceChanged, 90.0, std::nullopt}, "15B400"},
        {{StatusCode::ControlLost, {}, std::nullopt}, "FF"},
    };
    for (const auto& [status, bytes] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(hexText(encodeStatus(status)), bytes);
        // Decoding has to give back the whole status, so a parameter that lands in the wrong
        // member or type fails as well.
        EXPECT_EQ(decodeStatus(hex(bytes)), status);
    }
    EXPECT_DOUBLE_EQ(std::get<double>(decodeStatus(hex("0750"))->param), 8);  // u8 as some machines send it
    // Refused are an empty value, an unknown code, a stop kind other than 1 or 2, a target with no
    // value, and spare bytes after a code that takes none or just one.
    for (const char* bad : {"", "16", "0203", "05", "FF00", "140102"}) EXPECT_FALSE(decodeStatus(hex(bad))) << bad;
}

}  // namespace
