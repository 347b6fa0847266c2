/*
 * Turns a press on one of two buttons into a single send of the ticked ids and words the reply as
 * an alert. The press runs start, Exports::send answers into sent, and sent stays silent where
 * there is nothing left to tell. The reply passes through a guard of visit_, which the constructor
 * begins and destroy ends, so a late answer does not reach a screen that is gone.
 */
#include "scene/historyExport.h"

#include "engine/NumberText.h"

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
    const bool share = d_.exports.shares();
    // x is a button's centre, so half a width comes off the right edge. With right at 500 the TCX
    // button is centred on 452 and the FIT button 104 further left, on 348, which leaves a gap of
    // 8.
    double x = right - kWidth / 2;
    for (const auto format : {exporting::Format::Tcx, exporting::Format::Fit}) {
        const bool fit = format == exporting::Format::Fit;
        d_.widgets.button(
            {.name = name(format),
             .label = str(share ? (fit ? "shareFit" : "shareTcx") : (fit ? "exportFit" : "exportTcx")),
             .x = x,
             .y = y,
             .width = kWidth,
             .height = kHeight,
             .fontSize = 11,
             .onRelease = [this, format] { start(format); }});
        x -= kWidth + 8;
    }
}

void HistoryExport::destroy() {
    visit_.end();
    d_.widgets.destroy(name(exporting::Format::Fit));
    d_.widgets.destroy(name(exporting::Format::Tcx));
}

void HistoryExport::start(exporting::Format format) {
    // The ticks are read at the press, so changes made while the send is under way do not alter
    // it.
    const auto ids = d_.tickedIds();
    if (ids.empty()) {
        d_.widgets.alert({.title = str("history"), .message = str("exportNothing"), .buttons = {str("ok")}});
        return;
    }
    d_.exports.send(ids, format, visit_.guard([this](exporting::Exports::Sent s) { sent(s); }));
}

void HistoryExport::sent(const exporting::Exports::Sent& s) {
    using End = exporting::Exports::Sent::End;
    std::string message;
    switch (s.end) {
        case End::Cancelled:
            return;
        case End::Shared:
            // The sheet was the answer; only rows that could not go are told.
            if (s.errors.empty()) return;
            message = str("shareFailed");
            break;
        case End::Written:
            message =
                str("exportDone") + ": " + engine::intText(static_cast<long long>(s.files)) + "\n" + s.folder;
            if (!s.errors.empty()) message += "\n" + str("exportFailed");
            break;
        case End::Failed:
            message = str(d_.exports.shares() ? "shareFailed" : "exportFailed");
            break;
    }
    for (const auto& why : s.errors) message += "\n" + why;
    d_.widgets.alert({.title = str("history"), .message = message, .buttons = {str("ok")}});
}
