#include "plugins/polling.h"

#include <algorithm>
#include <cmath>

#include "device/DeviceTraits.h"
#include "engine/NumberText.h"
#include "plugins/bluetooth.h"
#include "plugins/frames.h"
#include "plugins/tools.h"

namespace {

bool AppState::*syncedFlag(SetPoint point) {
    switch (point) {
        case SetPoint::speed:
            return &AppState::isSyncedSpeed;
        case SetPoint::incline:
            return &AppState::isSyncedIncline;
        case SetPoint::resistance:
            break;
    }
    return &AppState::isSyncedResistance;
}

std::string pushFrame(const device::Traits& kind, SetPoint point, double value) {
    if (point == SetPoint::speed) return frames::speedSetPoint(value);
    if (kind.levelOnIncline) return frames::levelOnIncline(value);
    if (point == SetPoint::resistance) return frames::resistanceSetPoint(value);
    return frames::inclineSetPoint(value);
}

}  // namespace

std::string Polling::nextQuery(std::string_view kind, std::string_view pending) {
    const auto codes = device::traitsOf(kind).rotation;
    const auto it = std::find(codes.begin(), codes.end(), pending);
    if (it == codes.end()) return "91";
    return std::string(std::next(it) == codes.end() ? codes.front() : *std::next(it));
}

void Polling::install() {
    d_.hooks.workoutBranch = [this](const std::string& frame, const ByteList& bytes) {
        workoutBranch(frame, bytes);
        if (d_.answered) d_.answered();
    };
}

void Polling::delayStart() {
    startTimer_ = 0;
    d_.log.write("delayStart engage");
    d_.state.isCanLoopAskBT = true;
    // The stopped chain's last frame is still out: its answer moves the chain on, so one chain runs.
    if (wait_.waiting() || settling()) return;
    loopSpeak();
}

void Polling::loopSpeak() {
    auto& s = d_.state;
    if (!s.isStart || !s.isCanLoopAskBT || settling()) return;
    if (s.isEnd) {
        sendChainFrame(d_.bluetooth.getFullCommand("E2"), 100);
        return;
    }
    if (s.isPause) return;
    if (s.isSpeakedA1 && pushDueSetPoint()) return;
    sendChainFrame(d_.bluetooth.getFullCommand(nextQuery(s.device, s.queryCmd)), 0);
    s.isSpeakedA1 = true;
}

void Polling::sendChainFrame(std::string frame, std::int64_t delayMs) {
    d_.bluetooth.speak(frame, delayMs);
    // Queries and absolute set-points may go again as they are; for the end frame the console's status
    // is asked instead, so nothing is ended twice.
    const std::string again = tools::starts(frame, "E2") ? frames::fullFrame("91") : frame;
    // The pending code while the frame waits: the query's code, or the command's.
    const std::string code = tools::starts(again, "A1") ? again.substr(2, 2) : again.substr(0, 2);
    chainCode_ = frame.substr(0, 2);
    startWait_ = false;
    firstSentMs_ = lastSentMs_ = d_.loop.nowMs() + delayMs;
    wait_.sent(
        delayMs,
        [this, again, code] {
            // A chain stopped since (a pause, a stop, the screen left) needs no answer any more.
            if (!chainWanted()) return wait_.cancel();
            d_.log.write("resend:" + again);
            d_.state.queryCmd = code;
            chainCode_ = again.substr(0, 2);
            lastSentMs_ = d_.loop.nowMs();
            d_.bluetooth.speak(again, 0, true);
        },
        [this] {
            if (!chainWanted()) return;
            d_.log.write("no answer after " + engine::intText(AnswerWait::kResends) + " resends: link lost");
            d_.bluetooth.disconnecting();
        });
}

void Polling::startSent(std::int64_t delayMs) {
    const std::string status = frames::fullFrame("91");
    chainCode_ = "E1";
    startWait_ = true;
    startDueMs_ = d_.loop.nowMs() + delayMs;
    firstSentMs_ = lastSentMs_ = startDueMs_;
    wait_.sent(
        delayMs,
        [this, status] {
            if (!startWanted()) return wait_.cancel();
            d_.log.write("resend:" + status);
            d_.state.queryCmd = "91";
            chainCode_ = "A1";
            lastSentMs_ = d_.loop.nowMs();
            d_.bluetooth.speak(status, 0, true);
        },
        [this] {
            if (!startWanted()) return;
            d_.log.write("no answer to the start after " + engine::intText(AnswerWait::kResends) +
                         " status queries: link lost");
            d_.bluetooth.disconnecting();
        });
}

bool Polling::startWanted() const {
    const auto& s = d_.state;
    return s.isConnected && s.isStart && !polls();
}

void Polling::started() {
    auto& s = d_.state;
    if (!s.isPause) check_.reset(d_.loop.nowMs());  // a resumed workout counts on
    if (d_.countForStart) d_.countForStart();
    s.isStart = true;
    s.isEnd = false;
    s.isPause = false;
    startTimer_ = d_.loop.after(4000, [this] { delayStart(); });
}

bool Polling::pushDueSetPoint() {
    auto& s = d_.state;
    const auto& kind = device::traitsOf(s.device);
    for (const SetPoint point : kind.channels) {
        bool& synced = s.*syncedFlag(point);
        if (synced) continue;
        const std::string frame = pushFrame(kind, point, d_.shownSetPoint(point));
        s.queryCmd = frame.substr(0, 2);
        sendChainFrame(frame, 0);
        synced = true;
        s.isSpeakedA1 = false;
        return true;
    }
    return false;
}

bool Polling::chainWanted() const {
    const auto& s = d_.state;
    return s.isConnected && s.isStart && s.isCanLoopAskBT;
}

bool Polling::polls() const {
    const auto& s = d_.state;
    return startTimer_ != 0 || (s.isStart && !s.isEnd && s.isCanLoopAskBT);
}

void Polling::workoutBranch(const std::string& frame, const ByteList& bytes) {
    auto& s = d_.state;
    if (resyncing_) {
        d_.log.write("dropped while the link settles: " + frame);
        d_.bluetooth.takeAnswer();
        armQuiet();
        return;
    }
    // A frame that arrives while no answer is due (with an accepted answer not yet read, or after it)
    // is a spare answer when a frame went out more than once, a copy, or one too many.
    if (held_ || (spareTimer_ != 0 && !wait_.waiting())) {
        d_.bluetooth.takeAnswer();
        if (spares_ > 0) {
            --spares_;
            d_.log.write("spare answer: " + frame);
            if (spares_ == 0 && spareTimer_ != 0) {
                d_.loop.cancel(spareTimer_);
                spareTimer_ = 0;
                loopSpeak();
            }
        } else if (held_ && frame == held_->frame) {
            // The same answer twice is a repeat; more copies are a flood of it, whose first copy may
            // have been taken for the answer still to come: read once the link is quiet again.
            d_.log.write("repeated: " + frame);
            if (++held_->copies > 1) {
                d_.loop.cancel(settleTimer_);
                settleTimer_ = d_.loop.after(quietMs(), [this] { settle(); });
            }
        } else {
            d_.log.write("more answers than frames sent: " + frame);
            resync();
        }
        return;
    }
    // A frame that answers nothing sent (a repeat, a stray frame, a flood) changes nothing: taken as an
    // answer, it would pair every later answer with the wrong query.
    if (!d_.bluetooth.awaitingAnswer()) {
        d_.log.write("unsolicited: " + frame);
        return;
    }
    if (tools::starts(frame, "E1FF")) {
        s.canTouch = false;
        if (d_.startRefused) d_.startRefused();
    } else if (tools::starts(frame, "E1AA") && polls()) {
        d_.log.write("already started: " + frame);  // a second chain would double every frame
    } else if (tools::starts(frame, "E1AA")) {
        started();
    } else if (startWait_ && wait_.waiting() && chainCode_ == "A1" && tools::starts(frame, "A1AA") &&
               frames::hasBytes(bytes, 3) && bytes[2] == "03" && !polls()) {
        // The console's acceptance was lost, but it runs: the belt moves, so the workout goes on.
        d_.log.write("started, says the status: " + frame);
        started();
    }
    // While the chain's frame is out, only a frame of its code is its answer; any such frame is,
    // whatever it says. Nothing out, an answer to a frame sent outside the chain (a pause's status
    // query) is read, and may start the chain.
    int sends = 1;
    if (wait_.waiting()) {
        // Once the start frame is the only one out, whatever comes is its answer, as for a frame outside
        // the chain; before, it answers a frame of the start sequence.
        const bool startAnswer =
            chainCode_ == "E1" && d_.loop.nowMs() >= startDueMs_ && d_.bluetooth.unanswered() == 1;
        if (!startAnswer && !tools::starts(frame, chainCode_)) {
            d_.log.write("not the answer awaited: " + frame);
            // Frames sent with the start (a planned duration) are answered before it.
            if (startWait_) d_.bluetooth.takeAnswer();
            return;
        }
        sends = wait_.sends();
    }
    d_.bluetooth.takeAnswer();
    if (!s.isStart || s.isEnd) {
        wait_.cancel();
        startWait_ = false;
        return;
    }
    if (tools::starts(frame, "A1AA") && !check_.fits(s.queryCmd, bytes, s, d_.loop.nowMs())) {
        d_.log.write("not an answer to " + s.queryCmd + ": " + frame);
        resync();
        return;
    }
    bool copyOfLast = false;
    if (wait_.waiting()) {
        const double took = static_cast<double>(d_.loop.nowMs() - firstSentMs_);
        // The previous answer once more, sooner or later than the console answers: a repeat of it is
        // as likely as a fresh answer that happens to read the same. If another frame follows, it was.
        copyOfLast = sends == 1 && frame == lastRead_ && lastLatencyMs_ &&
                     std::fabs(took - *lastLatencyMs_) > std::max(5.0, *lastLatencyMs_ / 4);
        // A time measured from a frame sent once; after a resend, which send it answers is unknown.
        if (sends == 1 && !copyOfLast) {
            latencyMs_ = (latencyMs_ * 7 + took) / 8;
            lastLatencyMs_ = took;
        }
        wait_.cancel();
        startWait_ = false;
    }
    spares_ = sends - 1;
    hold(frame, bytes, copyOfLast ? quietMs() : 0);
}

void Polling::hold(const std::string& frame, const ByteList& bytes, std::int64_t ms) {
    held_ = Held{frame, d_.state.queryCmd, bytes};
    settleTimer_ = d_.loop.after(ms, [this] { settle(); });
}

void Polling::settle() {
    settleTimer_ = 0;
    if (!held_) return;
    const Held h = std::move(*held_);
    held_.reset();
    lastRead_ = h.frame;
    const auto& s = d_.state;
    if (!s.isStart || s.isEnd) return;
    // Every answer moves the chain on, also one too short to be read.
    if (tools::starts(h.frame, "A1AA") && frames::hasBytes(h.bytes, 5)) dispatch(h.code, h.bytes);
    if (d_.answered) d_.answered();
    if (spares_ > 0) {
        // The answers to the other sends come within as long as the sends were apart.
        spareTimer_ = d_.loop.after(lastSentMs_ - firstSentMs_ + 2 * quietMs(), [this] {
            spareTimer_ = 0;
            spares_ = 0;
            loopSpeak();
        });
        return;
    }
    loopSpeak();  // sends nothing while the chain's frame is out, so one chain runs at most
}

void Polling::resync() {
    if (held_) d_.log.write("not read: " + held_->frame);
    held_.reset();
    d_.loop.cancel(settleTimer_);
    d_.loop.cancel(spareTimer_);
    settleTimer_ = spareTimer_ = 0;
    spares_ = 0;
    wait_.cancel();
    startWait_ = false;
    resyncing_ = true;
    armQuiet();
}

void Polling::armQuiet() {
    d_.loop.cancel(quietTimer_);
    quietTimer_ = d_.loop.after(quietMs(), [this] {
        quietTimer_ = 0;
        resyncing_ = false;
        d_.bluetooth.forgetAnswers();  // whatever was out has been answered, or is lost
        d_.log.write("link quiet again");
        loopSpeak();
    });
}

std::int64_t Polling::quietMs() const {
    const double latency = std::max(latencyMs_, lastLatencyMs_.value_or(0));
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(latency * 3) + 20, 60, AnswerWait::kWaitMs);
}

void Polling::dispatch(const std::string& q, const ByteList& bytes) {
    auto& h = d_.hooks;
    const bool readable = d_.state.canReadDatas;
    using Handler = std::function<void(const ByteList&)>;
    const Handler* handler = q == "82"   ? (readable ? &h.readSpeed : nullptr)
                             : q == "83" ? (readable ? &h.readIncline : nullptr)
                             : q == "84" ? &h.readWatt
                             : q == "85" ? &h.readDistance
                             : q == "86" ? &h.readHeartrate
                             : q == "87" ? &h.readCal
                             : q == "88" ? &h.readStep
                             : q == "89" ? (readable ? &h.readTime : nullptr)
                             : q == "8A" ? &h.readRpm
                             : q == "8C" ? (readable ? &h.readResistance : nullptr)
                             : q == "91" ? &h.readStatus
                                         : nullptr;
    if (handler) callHook(*handler, bytes);
}
