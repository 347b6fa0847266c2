/*
 * Sends the ticked rows to one chosen platform, one at a time, and sums up the outcomes in one
 * alert. A press runs choose, the answer runs start, and next is then called again from each reply
 * until done_ reaches the queue's size and report takes over. A non-empty queue_ also means that a
 * run is under way and its lock window is up, which start and destroy both rely on.
 */
#include "scene/historyUpload.h"

#include "engine/NumberText.h"
#include "engine/Windows.h"

namespace {
constexpr const char* kLock = "WIN_UPLOAD_PLATFORM";
constexpr double kWidth = 96, kHeight = 24;
}  // namespace

const char* HistoryUpload::nameKey(upload::Platform platform) {
    return platform == upload::Platform::Key ? "keyPlatform" : "oauthPlatform";
}

const char* HistoryUpload::resultKey(upload::Result result) {
    using upload::Result;
    switch (result) {
        case Result::Uploaded:
            return "uploadUploaded";
        case Result::AlreadyUploaded:
            return "uploadAlready";
        case Result::NotSetUp:
            return "uploadNotSetUp";
        case Result::Unauthorised:
            return "uploadUnauthorised";
        case Result::Refused:
            return "uploadRefused";
        case Result::Processing:
            return "uploadProcessing";
        case Result::Failed:
            return "uploadFailed";
        case Result::Busy:
            return "uploadBusy";
        case Result::NoWorkout:
            return "uploadNoWorkout";
    }
    // Reached only by a value outside the cases above, which then reads as a failure.
    return "uploadFailed";
}

std::string HistoryUpload::str(const char* key) const {
    return d_.strings.str(key).value_or(key);
}

void HistoryUpload::build(double right, double y) {
    d_.widgets.button({.name = d_.button,
                       .label = str("uploadTo"),
                       .x = right - kWidth / 2,
                       .y = y,
                       .width = kWidth,
                       .height = kHeight,
                       .fontSize = 11,
                       .onRelease = [this] { choose(); }});
}

void HistoryUpload::destroy() {
    visit_.end();
    d_.widgets.destroy(d_.button);
    if (!queue_.empty()) {
        d_.widgets.destroy(kLock);
        queue_.clear();
    }
}

void HistoryUpload::choose() {
    auto ids = d_.tickedIds();
    if (ids.empty()) {
        d_.widgets.alert({.title = str("history"), .message = str("uploadNothing"), .buttons = {str("ok")}});
        return;
    }
    d_.widgets.alert({.title = str("uploadTo"),
                      .message = str(d_.question),
                      .buttons = {str("keyPlatform"), str("oauthPlatform"), str("cancel")},
                      .onButton = visit_.guard([this, ids = std::move(ids)](int index) {
                          // Buttons count from 1 in the order listed above: 1 is Key, 2 is OAuth,
                          // 3 cancels. A change to that list must change these numbers too.
                          if (index == 3) return;
                          start(index == 1 ? upload::Platform::Key : upload::Platform::OAuth, ids);
                      })});
}

void HistoryUpload::start(upload::Platform platform, std::vector<std::int64_t> ids) {
    // A run under way keeps its queue and counters; the new ids are dropped.
    if (!queue_.empty()) return;
    platform_ = platform;
    queue_ = std::move(ids);
    done_ = 0;
    counts_.clear();
    reasons_.clear();
    // The count on the lock's panel, above the shade that the rows lie under.
    d_.widgets.lockWindow({.name = kLock, .label = str("pleaseWait"), .fadeInMs = 500});
    next();
}

void HistoryUpload::next() {
    if (auto* lock = d_.widgets.get<engine::LockWindow>(kLock))
        lock->setProgress(engine::intText(static_cast<long long>(done_)) + "/" +
                          engine::intText(static_cast<long long>(queue_.size())));
    if (done_ == queue_.size()) {
        report();
        return;
    }
    // The next row waits for this reply, and any result moves on to it, so a refused row does not
    // stop the run or get a second try.
    d_.uploads.upload(queue_[done_], platform_, visit_.guard([this](const upload::Outcome& o) {
        ++counts_[o.result];
        if (!o.reason.empty() && o.result == upload::Result::Refused) reasons_.push_back(o.reason);
        ++done_;
        next();
    }));
}

void HistoryUpload::report() {
    // Emptying the queue marks the run as over, so a new one can start.
    queue_.clear();
    d_.widgets.destroy(kLock);
    std::string message;
    // The lines follow the order of the Result values, not of the rows. Two rows uploaded and one
    // refused with a reason give two counted lines, then the reason.
    for (const auto& [result, count] : counts_) {
        if (!message.empty()) message += "\n";
        message += str(resultKey(result));
        // Not set up holds for every row alike: no count.
        if (result != upload::Result::NotSetUp) message += ": " + engine::intText(count);
    }
    // The platform's own words, as it gave them.
    for (const auto& why : reasons_) message += "\n" + why;
    d_.widgets.alert({.title = str(nameKey(platform_)), .message = message, .buttons = {str("ok")}});
}
