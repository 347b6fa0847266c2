// The route picker: the demo routes it lists and hands over, route files in JSON and GPX, and a GPX
// file that cannot be read refused with a message while nothing else changes.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ConsoleLinks.h"
#include "RoutePicker.h"
#include "route/Route.h"

namespace {

// Drives a picker against its own console links and checks both what it reports and what it passes
// on. The rig is told when map data is ready and then reads it from the links itself, so the
// delivered list grows by one per notification and its size shows whether a route was handed over.
// Tests show the picker, choose a demo or a file written to the rig's temporary folder, then
// compare the delivered text.
struct RouteRig {
    RouteRig() {
        // The callback holds this rig's address, so the rig must stay where it was built.
        links.setReadMapDataRef([this] { delivered.push_back(links.readMapData()); });
    }
    // The file closes as this returns, so the content is on disk before the picker opens the URL.
    QUrl write(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return QUrl::fromLocalFile(path);
    }
    // Declared before the picker, whose constructor takes it; members are built in this order.
    ConsoleLinks links;
    RoutePicker picker{links, [](const std::string& key) -> std::optional<std::string> {
                           if (key == "gpxunreadable") return "This GPX file cannot be read. Choose another file.";
                           return std::nullopt;
                       }};
    QTemporaryDir dir;
    std::vector<std::string> delivered;
};

TEST(ShellRoutePicker, DemoRoutesAreListedAndHandedOver) {
    RouteRig r;
    r.picker.show();
    ASSERT_EQ(r.picker.entries().size(), int(route::demoRoutes().size()));
    EXPECT_EQ(r.picker.entries()[2], QStringLiteral("Castell Climb (2.41 km)"));
    r.picker.pickDemo(2);
    EXPECT_FALSE(r.picker.isOpen());
    ASSERT_EQ(r.delivered.size(), 1u);
    EXPECT_EQ(r.delivered[0], route::routeJson(route::demoRoutes()[2].points));
}

TEST(ShellRoutePicker, RouteFiles) {
    RouteRig r;
    r.picker.show();
    const std::string json = route::routeJson({{47, 11}, {47.01, 11}});
    EXPECT_TRUE(r.picker.openFile(r.write("ride.json", QByteArray::fromStdString(json))));
    ASSERT_EQ(r.delivered.size(), 1u);
    EXPECT_EQ(r.delivered[0], json) << "a directions file goes to the app as it is";

    r.picker.show();
    EXPECT_TRUE(r.picker.openFile(r.write("ride.gpx", R"(<gpx><trk><trkseg><trkpt lat="47" lon="11"/>
        <trkpt lat="47.01" lon="11"/><trkpt lat="47.01" lon="11.01"/></trkseg></trk></gpx>)")));
    // The JSON handover is still entry 0, so the GPX ride is entry 1.
    ASSERT_EQ(r.delivered.size(), 2u);
    const auto ride = route::parseRoute(r.delivered[1]);
    ASSERT_TRUE(ride);
    EXPECT_EQ(ride->path.size(), 3u);
    EXPECT_EQ(ride->polyline, route::encodePolyline({{47, 11}, {47.01, 11}, {47.01, 11.01}}));
}

TEST(ShellRoutePicker, UnreadableGpxSaysSoAndChangesNothing) {
    RouteRig r;
    r.picker.show();
    // The latitude is a word instead of a number, which makes the point unusable.
    EXPECT_FALSE(r.picker.openFile(r.write("broken.gpx", "<gpx><trk><trkpt lat=\"north\" lon=\"2\"/></trk></gpx>")));
    EXPECT_TRUE(r.picker.isOpen()) << "the user can choose another file";
    EXPECT_EQ(r.picker.status(), QStringLiteral("This GPX file cannot be read. Choose another file."));
    EXPECT_TRUE(r.delivered.empty());
    EXPECT_FALSE(r.picker.openFile(QUrl::fromLocalFile(r.dir.filePath("missing.json"))));
    EXPECT_TRUE(r.delivered.empty());
    EXPECT_FALSE(r.picker.status().isEmpty());
}

}  // namespace
