#include "scene/historyExport.h"

#include "engine/NumberText.h"
#include "plugins/database.h"

namespace {
constexpr double kWidth = 96, kHeight = 24;
}  // namespace

std::string HistoryExport::name(exporting::Format format) const {
    return d_.names + (format == exporting::Format::Fit ? "_EXPORT_FIT" : "_EXPORT_TCX");
}

std::string HistoryExport::str(const char* key) const {
    return d_.strings.str(key).value_or(key);
}

void HistoryExport::build(double right, double y) {
    double x = right - kWidth / 2;
    for (const auto format : {exporting::Format::Tcx, exporting::Format::Fit}) {
        d_.widgets.button({.name = name(format),
                           .label = str(format == exporting::Format::Fit ? "exportFit" : "exportTcx"),
                           .x = x,
                           .y = y,
                           .width = kWidth,
                           .height = kHeight,
                           .fontSize = 11,
                           .onRelease = [this, f = format] { start(f); }});
        x -= kWidth + 8;
    }
}

void HistoryExport::destroy() {
    visit_.end();
    d_.widgets.destroy(name(exporting::Format::Fit));
    d_.widgets.destroy(name(exporting::Format::Tcx));
}

void HistoryExport::start(exporting::Format format) {
    const auto ids = d_.tickedIds();
    if (ids.empty()) {
        d_.widgets.alert({.title = str("history"), .message = str("exportNothing"), .buttons = {str("ok")}});
        return;
    }
    if (!d_.picker) {
        write(format, ids, d_.fallbackFolder);
        return;
    }
    d_.picker->chooseFolder(visit_.guard([this, format, ids](std::optional<std::string> folder) {
        if (folder) write(format, ids, *folder);
    }));
}

void HistoryExport::write(exporting::Format format, const std::vector<std::int64_t>& ids,
                          const std::string& folder) {
    std::string message;
    if (folder.empty()) {
        message = str("exportFailed");
    } else {
        const auto result = exporting::exportToFolder(d_.db, ids, format, folder);
        message = str("exportDone") + ": " + engine::intText(static_cast<long long>(result.written.size())) +
                  "\n" + folder;
        if (!result.errors.empty()) message += "\n" + str("exportFailed");
        for (const auto& why : result.errors) message += "\n" + why;
    }
    d_.widgets.alert({.title = str("history"), .message = message, .buttons = {str("ok")}});
}
