/*
 * Writes a workout as one TCX document, appended to a single string from top to bottom. The
 * records are walked twice: first to gather the lap's maxima and averages, which the schema wants
 * ahead of the track, then to write a trackpoint for each. Paused records are left out of the
 * first pass but kept in the second. Time, distance and calories come from the workout's totals,
 * not from the records. There must be at least one record, since the start time is read from the
 * first.
 */
#include "export/Tcx.h"

#include <algorithm>
#include <cmath>

#include "engine/Clock.h"
#include "engine/NumberText.h"
#include "export/Fit.h"

namespace tcx {

namespace {

// The trailing Z marks UTC, so the workout's utcOffset is not applied here. Padding keeps each
// part at its fixed width, as in 2024-03-05T07:08:09Z.
std::string isoTime(std::int64_t utc) {
    const engine::CivilTime t = engine::civilFromEpoch(utc);
    return engine::paddedInt(t.year, 4) + "-" + engine::paddedInt(t.month, 2) + "-" +
           engine::paddedInt(t.day, 2) + "T" + engine::paddedInt(t.hour, 2) + ":" +
           engine::paddedInt(t.minute, 2) + ":" + engine::paddedInt(t.second, 2) + "Z";
}

const char* sportOf(exporting::Kind k) {
    switch (k) {
        case exporting::Kind::TreadmillRun:
        case exporting::Kind::TreadmillWalk:
            return "Running";  // the schema has no walking
        case exporting::Kind::Bike:
            return "Biking";
        // Ellipticals and steppers end up here, as the schema knows only running, biking and
        // other.
        default:
            return "Other";
    }
}

// Heart rates and cadences the schema can hold; anything else was not really reported.
bool heartOk(const std::optional<int>& v) {
    return v && *v >= 1 && *v <= 255;
}
// Unlike a heart rate, a cadence of 0 is a real reading and is written.
bool cadenceOk(const std::optional<int>& v) {
    return v && *v >= 0 && *v <= 254;
}

// The value goes in as it is, which lets callers pass ready-made child elements. Plain text
// holding markup characters would have to be escaped beforehand.
void element(std::string& out, const char* indent, const char* name, const std::string& value) {
    out += indent;
    out += '<';
    out += name;
    out += '>';
    out += value;
    out += "</";
    out += name;
    out += ">\n";
}

}  // namespace

std::string encodeActivity(const exporting::Workout& w) {
    std::string out;
    // An estimate that spares repeated regrowth on long workouts; the string still grows if it
    // falls short.
    out.reserve(400 + w.records.size() * 330);
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\" "
        "xmlns:ns3=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        " <Activities>\n";
    out += "  <Activity Sport=\"";
    out += sportOf(w.kind);
    out += "\">\n";
    const std::string start = isoTime(w.startUtc());
    element(out, "   ", "Id", start);
    out += "   <Lap StartTime=\"" + start + "\">\n";
    // The row's own totals, as the history shows them.
    element(out, "    ", "TotalTimeSeconds", engine::intText(w.timerS));
    element(out, "    ", "DistanceMeters", engine::fixedText(w.distanceM, 1));
    double maxSpeed = 0, heartSum = 0, wattSum = 0;
    int maxHeart = 0, maxWatts = 0;
    std::size_t hearts = 0, watts = 0;
    for (const auto& s : w.records) {
        // Standing still during a pause would otherwise pull the heart and power averages down.
        if (s.paused) continue;
        // From km/h to the metres per second TCX uses: 10.8 km/h gives 3.
        maxSpeed = std::max(maxSpeed, s.speedKmh / 3.6);
        if (heartOk(s.heart)) {
            heartSum += *s.heart;
            maxHeart = std::max(maxHeart, *s.heart);
            ++hearts;
        }
        // A reported 0 W counts towards the average, so 100 W and 0 W give 50; only absent power
        // is skipped.
        if (s.power) {
            wattSum += *s.power;
            maxWatts = std::max(maxWatts, *s.power);
            ++watts;
        }
    }
    element(out, "    ", "MaximumSpeed", engine::fixedText(maxSpeed, 3));
    element(out, "    ", "Calories", engine::intText(std::clamp(w.calories, 0, 65535)));
    // Without a usable heart rate both elements are left out, which also avoids dividing by zero.
    // The L suffixes below match the long from lround, as std::clamp takes a single type.
    if (hearts > 0) {
        const auto avg = std::clamp(std::lround(heartSum / static_cast<double>(hearts)), 1L, 255L);
        element(out, "    ", "AverageHeartRateBpm", "<Value>" + engine::intText(avg) + "</Value>");
        element(out, "    ", "MaximumHeartRateBpm", "<Value>" + engine::intText(maxHeart) + "</Value>");
    }
    element(out, "    ", "Intensity", "Active");
    element(out, "    ", "TriggerMethod", "Manual");
    out += "    <Track>\n";
    // The schema fixes the order of a trackpoint's children, so new ones must go in at their
    // place, with the extensions last.
    for (const auto& s : w.records) {
        out += "     <Trackpoint>\n";
        element(out, "      ", "Time", isoTime(s.utc));
        if (s.lat && s.lng) {
            out += "      <Position><LatitudeDegrees>" + engine::fixedText(*s.lat, 7) + "</LatitudeDegrees>";
            out += "<LongitudeDegrees>" + engine::fixedText(*s.lng, 7) + "</LongitudeDegrees></Position>\n";
        }
        if (s.elevationM) element(out, "      ", "AltitudeMeters", engine::fixedText(*s.elevationM, 2));
        element(out, "      ", "DistanceMeters", engine::fixedText(s.distanceM, 2));
        if (heartOk(s.heart))
            element(out, "      ", "HeartRateBpm", "<Value>" + engine::intText(*s.heart) + "</Value>");
        if (cadenceOk(s.cadence)) element(out, "      ", "Cadence", engine::intText(*s.cadence));
        // Speed is present in every record, so the extension is always written; watts join it only
        // when reported.
        out += "      <Extensions><ns3:TPX><ns3:Speed>" + engine::fixedText(s.speedKmh / 3.6, 3) +
               "</ns3:Speed>";
        if (s.power) out += "<ns3:Watts>" + engine::intText(*s.power) + "</ns3:Watts>";
        out += "</ns3:TPX></Extensions>\n";
        out += "     </Trackpoint>\n";
    }
    out += "    </Track>\n";
    // Average over the row's totals, so it agrees with the time and distance above: 5000 m in 1500
    // s gives 3.333. A zero timer gives 0 instead of a division by zero.
    out += "    <Extensions><ns3:LX><ns3:AvgSpeed>" +
           engine::fixedText(w.timerS > 0 ? w.distanceM / w.timerS : 0, 3) + "</ns3:AvgSpeed>";
    if (watts > 0) {
        out += "<ns3:AvgWatts>" + engine::intText(std::lround(wattSum / static_cast<double>(watts))) +
               "</ns3:AvgWatts>";
        out += "<ns3:MaxWatts>" + engine::intText(maxWatts) + "</ns3:MaxWatts>";
    }
    out += "</ns3:LX></Extensions>\n";
    out += "   </Lap>\n";
    out += "   <Creator xsi:type=\"Device_t\">\n";
    element(out, "    ", "Name", "Trelvo");
    element(out, "    ", "UnitId", "0");
    element(out, "    ", "ProductID", engine::intText(fit::kProduct));
    // The version number holds hundredths: 100 splits into major 1 and minor 0.
    element(out, "    ", "Version",
            "<VersionMajor>" + engine::intText(fit::kSoftwareVersion / 100) +
                "</VersionMajor><VersionMinor>" + engine::intText(fit::kSoftwareVersion % 100) +
                "</VersionMinor>");
    out += "   </Creator>\n";
    out +=
        "  </Activity>\n"
        " </Activities>\n"
        "</TrainingCenterDatabase>\n";
    return out;
}

}  // namespace tcx
