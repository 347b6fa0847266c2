// The per-second record and the FIT encoder, read back by our own reader as a platform would.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "export/Fit.h"
#include "export/Samples.h"
#include "export/Workout.h"
#include "formats/FitReader.h"
#include "support/ShortWorkout.h"

namespace {

using testsupport::kStart;
using testsupport::shortWorkout;
// The tests' start time in FIT seconds, which count from the format's own epoch instead of the
// Unix one. Timestamps read back from a file are compared with this.
constexpr std::int64_t kFitStart = kStart - fit::kEpochUnix;

// Reads in binary mode, so line ends are not translated. A file that cannot be opened gives an
// empty string, which then shows up as a mismatch with the golden bytes.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes 32 bytes to a line, so that a change in the encoder shows as a small text difference. The
// bytes 0E 10 become "0E 10 " and a line end. The golden file holds exactly this layout, trailing
// space included, so changing it means rewriting that file.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Plain char may be signed; without the cast a byte from 0x80 up could give a negative
        // index into digits.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0xF];
        out += (i % 32 == 31) ? '\n' : ' ';
    }
    return out + "\n";
}

TEST(Samples, PackedRecordReadsBackAsWritten) {
    exporting::Sample full;
    full.utc = kStart + 3;
    full.elapsed = 3;
    full.distanceM = 12.34;
    full.speedKmh = 9.87;
    full.incline = -2.5;
    full.level = 7;
    full.heart = 131;
    full.cadence = 88;
    full.steps = 4000;
    full.power = 250;
    full.calories = 12;
    full.paused = true;
    full.lat = 47.123456;
    full.lng = -122.654321;
    full.elevationM = 123.45;
    // Only its time is set, so that readings that are missing can be told from readings that are
    // zero once unpacked.
    exporting::Sample bare;  // nothing reported
    bare.utc = kStart + 4;
    const auto back = exporting::unpackSamples(exporting::packSamples({full, bare}));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    const auto& a = (*back)[0];
    EXPECT_EQ(a.utc, full.utc);
    EXPECT_EQ(a.elapsed, 3u);
    EXPECT_DOUBLE_EQ(a.distanceM, 12.34);
    EXPECT_DOUBLE_EQ(a.speedKmh, 9.87);
    EXPECT_EQ(a.incline, -2.5);
    EXPECT_EQ(a.level, 7);
    EXPECT_EQ(a.heart, 131);
    EXPECT_EQ(a.cadence, 88);
    EXPECT_EQ(a.steps, 4000u);
    EXPECT_EQ(a.power, 250);
    EXPECT_EQ(a.calories, 12);
    EXPECT_TRUE(a.paused);
    // Positions may lose a little in packing: 1e-7 degrees is about a centimetre on the ground.
    // Distance and speed above, given in whole hundredths, must come back exact but for
    // floating-point rounding.
    EXPECT_NEAR(*a.lat, 47.123456, 1e-7);
    EXPECT_NEAR(*a.lng, -122.654321, 1e-7);
    EXPECT_DOUBLE_EQ(*a.elevationM, 123.45);
    const auto& b = (*back)[1];
    EXPECT_EQ(b.utc, bare.utc);
    EXPECT_FALSE(b.incline || b.level || b.heart || b.cadence || b.steps || b.power || b.calories || b.lat ||
                 b.elevationM || b.paused);
}

TEST(Samples, BlobThatIsNotOursOrCutShortIsRefused) {
    const std::string blob = exporting::packSamples({exporting::Sample{}, exporting::Sample{}});
    // One byte short: the blob is refused as a whole, though its first sample is still complete.
    EXPECT_FALSE(exporting::unpackSamples(blob.substr(0, blob.size() - 1)));
    // The length stays the same, so only the changed first four bytes can be the reason for
    // refusing it.
    EXPECT_FALSE(exporting::unpackSamples("XXXX" + blob.substr(4)));
    EXPECT_FALSE(exporting::unpackSamples(""));
    // A log without samples still gives a blob that unpacks, unlike the empty string above, so "no
    // samples" and "no blob" stay distinct.
    EXPECT_TRUE(exporting::unpackSamples(exporting::SampleLog().blob()));
}

TEST(FitCrc, WorkedExamples) {
    // The usual check string for CRC routines, with the value that the CRC-16 variant used by FIT
    // gives for it.
    EXPECT_EQ(fit::crc16("123456789"), 0xBB3D);
    EXPECT_EQ(fit::crc16(""), 0);
    // Running it over a whole file, its CRC included, gives 0.
    EXPECT_EQ(fit::crc16(fit::encodeActivity(shortWorkout())), 0);
}

TEST(FitEncoder, ShortWorkoutMatchesItsGoldenBytes) {
    const std::string path = TRELVO_SOURCE_DIR "/tests/data/export/short_workout.fit.hex";
    const std::string got = hex(fit::encodeActivity(shortWorkout()));
    // Any value of the variable counts, even an empty one or 0, because only its presence is
    // tested. The run is then reported as skipped, since nothing was compared.
    if (std::getenv("UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << got;
        GTEST_SKIP() << "rewrote " << path;
    }
    EXPECT_EQ(got, readFile(path)) << "the FIT bytes changed; UPDATE_GOLDEN=1 rewrites them after a review";
}

TEST(FitEncoder, ReaderFindsTheActivityInOrder) {
    std::string error;
    const auto file = sim::readFit(fit::encodeActivity(shortWorkout()), &error);
    ASSERT_TRUE(file) << error;
    ASSERT_FALSE(file->messages.empty());
    EXPECT_EQ(file->messages.front().global, 0) << "file_id must come first";
    EXPECT_EQ(file->messages.back().global, 34) << "the activity comes last";
    const auto& id = file->messages.front();
    EXPECT_EQ(id.fields.at(0), 4u);
    EXPECT_EQ(id.fields.at(1), 255u);

    const auto records = file->all(20);
    // Stops the test on a wrong count, because fixed indexes into records are used further down.
    ASSERT_EQ(records.size(), 12u) << "one record a second";
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]->fields.at(253), static_cast<std::uint64_t>(kFitStart) + i);
        // Seconds 0 to 3 had no heart rate: left out, neither 0 nor 255.
        EXPECT_EQ(records[i]->has(3), i >= 4);
        EXPECT_EQ(records[i]->fields.at(9), 150u) << "grade 1.5 %";
    }
    EXPECT_EQ(records[2]->fields.at(5), 620u) << "6.2 m in centimetres";
    // 11.16 / 3.6 = 3.1 m/s, stored as 3100. Two seconds at that speed give the 6.2 m, stored as
    // 620, checked on the line above.
    EXPECT_EQ(records[2]->fields.at(6), 3100u) << "11.16 km/h as mm/s";

    // Timer events: start, stop at the pause, start after it, stop at the end.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> events;
    // Pairs of seconds since the start and event type, where 0 starts the timer and 4 stops it.
    // The pause therefore runs from second 6 to second 8.
    for (const auto* e : file->all(21)) events.emplace_back(e->fields.at(253) - kFitStart, e->fields.at(1));
    EXPECT_EQ(events,
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {6, 4}, {8, 0}, {11, 4}}));

    const auto sessions = file->all(18);
    ASSERT_EQ(sessions.size(), 1u);
    const auto& s = *sessions[0];
    EXPECT_EQ(s.fields.at(9), 3100u) << "the row's 31 m";
    // Timer time comes from the workout's row. The spans between the timer events, 0 to 6 and 8 to
    // 11, would add up to 9 s instead.
    EXPECT_EQ(s.fields.at(8), 10000u) << "the row's 10 s of timer time";
    // Twelve records a second apart span 11 s, pause included, stored in milliseconds.
    EXPECT_EQ(s.fields.at(7), 11000u) << "first to last record";
    EXPECT_EQ(s.fields.at(2), static_cast<std::uint64_t>(kFitStart));
    EXPECT_EQ(s.fields.at(5), 1u);
    EXPECT_EQ(s.fields.at(6), 1u);
    EXPECT_EQ(s.fields.at(16), 128u) << "average heart rate over the running seconds that had one (127.8)";
    EXPECT_EQ(s.fields.at(17), 131u);
    const auto laps = file->all(19);
    ASSERT_EQ(laps.size(), 1u);
    EXPECT_EQ(laps[0]->fields.at(9), 3100u);
    EXPECT_EQ(laps[0]->fields.at(25), 1u);
    // The vector from all() is gone after this line, but its elements are pointers to the
    // messages, so the reference stays valid as long as file does. If there were no such message,
    // at() would throw and fail the test.
    const auto& activity = *file->all(34).at(0);
    EXPECT_EQ(activity.fields.at(5) - activity.fields.at(253), 3600u) << "local time one hour east";
}

TEST(FitEncoder, SportAndSubSportByConsoleKind) {
    struct Case {
        exporting::Kind kind;
        std::uint64_t sport, subSport;
    };
    const Case cases[] = {{exporting::Kind::TreadmillRun, 1, 1},
                          {exporting::Kind::TreadmillWalk, 11, 27},
                          {exporting::Kind::Bike, 2, 6},
                          {exporting::Kind::Elliptical, 4, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // A fresh workout for each case, so that the console kind is the only difference between
        // them.
        auto w = shortWorkout();
        w.kind = c.kind;
        const auto file = sim::readFit(fit::encodeActivity(w));
        ASSERT_TRUE(file);
        const auto& session = *file->all(18).at(0);
        const auto& lap = *file->all(19).at(0);
        EXPECT_EQ(session.fields.at(5), c.sport);
        EXPECT_EQ(session.fields.at(6), c.subSport);
        // Field numbers belong to their message type: the lap keeps in 25 and 39 the same pair
        // that the session keeps in 5 and 6, and the two must agree.
        EXPECT_EQ(lap.fields.at(25), c.sport);
        EXPECT_EQ(lap.fields.at(39), c.subSport);
    }
}

TEST(FitEncoder, RouteRideCarriesPositionsAndAltitude) {
    auto w = shortWorkout();
    for (std::size_t i = 0; i < w.records.size(); ++i) {
        w.records[i].lat = 47.5 + 0.0001 * static_cast<double>(i);
        w.records[i].lng = 8.25;
        // Climbs 1 m with each record, from 400 m to 411 m over the twelve, which makes the total
        // ascent of 11 checked at the end.
        w.records[i].elevationM = 400 + static_cast<double>(i);
    }
    const auto file = sim::readFit(fit::encodeActivity(w));
    ASSERT_TRUE(file);
    const auto& r = *file->all(20).at(3);
    // Positions are stored as signed 32-bit numbers in which 180 degrees is 2^31, so 47.5003
    // degrees becomes 566700653. The reader hands fields out unsigned, and the cast brings the
    // sign back.
    EXPECT_EQ(static_cast<std::int32_t>(r.fields.at(0)),
              static_cast<std::int32_t>(std::llround(47.5003 * 2147483648.0 / 180)));
    EXPECT_EQ(static_cast<std::int32_t>(r.fields.at(1)),
              static_cast<std::int32_t>(std::llround(8.25 * 2147483648.0 / 180)));
    // Altitude is stored in fifths of a metre with 500 m added, which leaves room for heights
    // below sea level: 403 m becomes 4515.
    EXPECT_EQ(r.fields.at(2), (403u + 500u) * 5u);
    EXPECT_EQ(file->all(18).at(0)->fields.at(22), 11u) << "total ascent";
}

TEST(FitReader, RefusesWhatAReaderMustRefuse) {
    const std::string good = fit::encodeActivity(shortWorkout());
    ASSERT_TRUE(sim::readFit(good));
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    std::string dataFlip = good, crcFlip = good, headerFlip = good;
    // Flips a single bit beyond the header, which the file CRC must notice.
    dataFlip[40] = static_cast<char>(dataFlip[40] ^ 0x01);
    crcFlip[crcFlip.size() - 1] = static_cast<char>(crcFlip[crcFlip.size() - 1] ^ 0x80);
    headerFlip[12] = static_cast<char>(headerFlip[12] ^ 0x01);
    // The reasons also fix the order of the checks. The file CRC covers the header too, so a
    // changed header breaks both CRCs, yet the header's is the one reported; a file cut short is
    // refused for its size before its CRC is looked at. In the last case the first byte, 'h', is
    // read as a header size of 104.
    const Case cases[] = {{"a data byte changed", dataFlip, "file CRC does not match"},
                          {"the file CRC changed", crcFlip, "file CRC does not match"},
                          {"the header CRC changed", headerFlip, "header CRC does not match"},
                          {"cut short", good.substr(0, good.size() - 3), "shorter than its data size"},
                          {"not FIT", "hello, world, not a FIT file", "unknown header size"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(sim::readFit(c.bytes, &error));
        EXPECT_EQ(error, c.why);
    }
}

}  // namespace
