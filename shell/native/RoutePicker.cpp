/*
 * Offers demo routes and route files, and hands the chosen one to ConsoleLinks as JSON text.
 * pickDemo() and openFile() both end in deliver(), which closes the picker first; a file that
 * can't be used leaves it open with the reason in status_.
 */
#include "RoutePicker.h"

#include <QFile>

#include "ConsoleLinks.h"
#include "engine/NumberText.h"
#include "route/Route.h"

RoutePicker::RoutePicker(ConsoleLinks& links, Text text, QObject* parent)
    : QObject(parent), links_(links), text_(std::move(text)) {}

// Falls back to the key itself when there is no table or no entry.
QString RoutePicker::label(const char* key) const {
    const auto t = text_ ? text_(key) : std::nullopt;
    return QString::fromStdString(t.value_or(key));
}

QStringList RoutePicker::entries() const {
    QStringList out;
    for (const auto& r : route::demoRoutes()) {
        // The length comes from parsing the route's own JSON, so it is worked out as for a
        // delivered route; one that fails to parse shows 0 km.
        const auto data = route::parseRoute(route::routeJson(r.points));
        out << QString::fromStdString(std::string(r.name) + " (" +
                                      engine::numText(data ? data->lengthKm : 0) + " km)");
    }
    return out;
}

void RoutePicker::show() {
    open_ = true;
    status_.clear();
    emit changed();
}

void RoutePicker::close() {
    open_ = false;
    status_.clear();
    emit changed();
}

void RoutePicker::pickDemo(int index) {
    const auto& demos = route::demoRoutes();
    if (index < 0 || index >= int(demos.size())) return;
    deliver(route::routeJson(demos[std::size_t(index)].points));
}

bool RoutePicker::openFile(const QUrl& url) {
    QFile f(url.isLocalFile() ? url.toLocalFile() : url.toString());
    if (!f.open(QIODevice::ReadOnly)) {
        status_ = f.errorString();
        emit changed();
        return false;
    }
    // Nothing larger is ridden, so nothing larger is read into memory.
    if (f.size() > qint64(route::kMaxGpxBytes)) {
        status_ = label(route::gpxProblemKey(route::GpxProblem::tooLarge));
        emit changed();
        return false;
    }
    const QByteArray bytes = f.readAll();
    const std::string content = bytes.toStdString();
    // Skips blanks and the UTF-8 byte order mark, so a file starting EF BB BF 3C counts as GPX by
    // its '<' even without the .gpx ending.
    const auto first = content.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    const bool gpx = f.fileName().endsWith(QStringLiteral(".gpx"), Qt::CaseInsensitive) ||
                     (first != std::string::npos && content[first] == '<');
    if (!gpx) {
        // Other content goes on unparsed, so true here means handed over, not valid.
        deliver(content);
        return true;
    }
    route::GpxProblem problem = route::GpxProblem::none;
    const auto points = route::parseGpx(content, nullptr, &problem);
    if (!points) {
        status_ = label(route::gpxProblemKey(problem));
        emit changed();
        return false;
    }
    deliver(route::routeJson(*points));
    return true;
}

void RoutePicker::deliver(std::string json) {
    close();
    links_.deliverMapData(std::move(json));
}
