/*
 * Sends a stored workout to one of two platforms and keeps in the database what became of it.
 * upload turns away a row that is under way, already done or without set-up, then hands it to the
 * key path, which makes one upload call, or to the OAuth path, which sends, polls and settles.
 * Both report through the finish callback, which frees the row for another try. The platforms'
 * callbacks hold a weak pointer to alive_ and do nothing once the object is gone, so done is not
 * run then.
 */
#include "upload/Uploads.h"

#include <algorithm>

#include "engine/NumberText.h"
#include "export/Export.h"
#include "plugins/database.h"

namespace upload {

std::optional<Platform> platformNamed(std::string_view name) {
    if (name == "key") return Platform::Key;
    if (name == "oauth") return Platform::OAuth;
    return std::nullopt;
}

// These texts also key the rows in the database: under a changed name, what was stored before
// would no longer be found.
const char* platformName(Platform platform) {
    return platform == Platform::Key ? "key" : "oauth";
}

const char* resultName(Result result) {
    switch (result) {
        case Result::Uploaded:
            return "uploaded";
        case Result::AlreadyUploaded:
            return "already uploaded";
        case Result::NotSetUp:
            return "not set up";
        case Result::Unauthorised:
            return "unauthorised";
        case Result::Refused:
            return "refused";
        case Result::Processing:
            return "processing";
        case Result::Failed:
            return "failed";
        case Result::Busy:
            return "busy";
        case Result::NoWorkout:
            return "no workout";
    }
    // Reached only with a value outside the cases above.
    return "failed";
}

namespace {

// Stored in the database and compared with what is read back: done stops any further send, and
// pending with an upload id leads to a poll on the OAuth path.
constexpr const char* kDone = "done";
constexpr const char* kPending = "pending";

std::string sportType(exporting::Kind kind) {
    switch (kind) {
        case exporting::Kind::TreadmillRun:
            return "Run";
        case exporting::Kind::TreadmillWalk:
            return "Walk";
        case exporting::Kind::Bike:
            return "Ride";
        case exporting::Kind::Elliptical:
            return "Elliptical";
        case exporting::Kind::Stepper:
            return "Workout";
    }
    return "Workout";
}

// What a user pastes from a platform's page: no blank, no control character, nothing too long.
bool pasteable(const std::string& text, std::size_t limit) {
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 letters, would
    // be negative there and be turned away as control characters.
    return !text.empty() && text.size() <= limit && std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && c != 0x7f;
    });
}

}  // namespace

// The platforms are built from d_, so d_ must stay declared before them in the class.
Uploads::Uploads(Deps deps)
    : d_(std::move(deps)),
      key_(d_.http, d_.config),
      oauth_(d_.http, d_.loop, d_.clock, d_.log, d_.secrets, d_.config, d_.random) {}

Uploads::~Uploads() {
    *alive_ = false;
}

bool Uploads::setKey(const std::string& athleteId, const std::string& key) {
    if (!pasteable(athleteId, kMaxAthleteBytes) || !pasteable(key, kMaxKeyBytes)) return false;
    // Both texts are checked before either is stored, and a failed first put leaves the second
    // undone.
    return d_.secrets.put(kAthleteSecret, athleteId) && d_.secrets.put(kKeySecret, key);
}

void Uploads::forgetKey() {
    d_.secrets.erase(kKeySecret);
    d_.secrets.erase(kAthleteSecret);
}

std::string Uploads::athleteId() {
    return d_.secrets.get(kAthleteSecret).value_or("");
}

bool Uploads::isSetUp(Platform platform) {
    if (platform == Platform::OAuth) return oauth_.signedIn();
    // Half a set-up, an id without a key or the reverse, counts as none.
    return d_.secrets.get(kAthleteSecret) && d_.secrets.get(kKeySecret);
}

std::optional<std::string> Uploads::activityId(std::int64_t historyId, Platform platform) {
    const auto rec = d_.db.getUpload(historyId, platformName(platform));
    // A row still pending gives nothing, as does one with no record.
    if (!rec || rec->state != kDone) return std::nullopt;
    return rec->activityId;
}

void Uploads::upload(std::int64_t historyId, Platform platform, std::function<void(Outcome)> done) {
    const auto key = std::make_pair(historyId, platform);
    if (onTheirWay_.count(key) > 0) {
        // Not through finish: the upload on its way is still the row's.
        if (done) d_.loop.after(0, [done] { done({Result::Busy, {}, {}}); });
        return;
    }
    const auto finish = [this, alive = std::weak_ptr<bool>(alive_), key,
                         done = std::move(done)](Outcome outcome) {
        if (alive.expired()) return;
        // The row is freed before done runs, so done may call upload for it again at once.
        onTheirWay_.erase(key);
        d_.log.write("upload: workout " + engine::intText(key.first) + " to the " + platformName(key.second) +
                     " platform: " + resultName(outcome.result));
        if (done) done(std::move(outcome));
    };
    // Every answer comes on the loop, as the platforms' do.
    const auto now = [this, finish](Outcome outcome) {
        d_.loop.after(0, [finish, outcome] { finish(outcome); });
    };
    if (const auto rec = d_.db.getUpload(historyId, platformName(platform)); rec && rec->state == kDone) {
        now({Result::AlreadyUploaded, rec->activityId, {}});
        return;
    }
    if (!isSetUp(platform)) {
        now({Result::NotSetUp, {}, {}});
        return;
    }
    // Marked before the platform is called, so that a second call for the same row and platform
    // meets Busy until finish clears the mark.
    onTheirWay_.insert(key);
    if (platform == Platform::Key) {
        uploadToKey(historyId, finish);
    } else {
        uploadToOAuth(historyId, finish);
    }
}

// Writes only the outcomes that change what the next try does. The others, such as Failed or
// Unauthorised, leave the row alone: if it holds pending with upload 12 and a poll fails, 12 stays
// and the next try asks after it again.
void Uploads::record(std::int64_t id, Platform platform, const Outcome& outcome,
                     const std::string& uploadId) {
    const char* name = platformName(platform);
    if (outcome.result == Result::Uploaded) {
        d_.db.setUpload(id, name, {kDone, uploadId, outcome.activityId});
    } else if (outcome.result == Result::Processing && !uploadId.empty()) {
        d_.db.setUpload(id, name, {kPending, uploadId, {}});
    } else if (outcome.result == Result::Refused) {
        // Refused: the row may go again, once what the platform said is mended.
        d_.db.deleteUpload(id, name);
    }
}

void Uploads::uploadToKey(std::int64_t id, std::function<void(Outcome)> done) {
    std::string why;
    const auto file = exporting::exportHistory(d_.db, id, exporting::Format::Fit, &why);
    if (!file) {
        // Put on the loop, so that done does not run inside this call.
        d_.loop.after(0, [done, why] { done({Result::NoWorkout, {}, why}); });
        return;
    }
    const std::string athlete = d_.secrets.get(kAthleteSecret).value_or("");
    const std::string key = d_.secrets.get(kKeySecret).value_or("");
    key_.upload(athlete, key, file->name, file->bytes,
                [this, alive = std::weak_ptr<bool>(alive_), id, done = std::move(done)](Outcome outcome) {
                    if (alive.expired()) return;
                    // Recorded before done runs, so a caller that asks for activityId from there
                    // sees the new state.
                    record(id, Platform::Key, outcome);
                    done(std::move(outcome));
                });
}

void Uploads::uploadToOAuth(std::int64_t id, std::function<void(Outcome)> done) {
    // Accepted before and still being processed: asked after, never sent again.
    if (const auto rec = d_.db.getUpload(id, platformName(Platform::OAuth));
        rec && rec->state == kPending && !rec->uploadId.empty()) {
        pollOAuth(id, rec->uploadId, std::move(done));
        return;
    }
    std::string why;
    const auto file = exporting::exportHistory(d_.db, id, exporting::Format::Fit, &why);
    const auto row = d_.db.getHistory(id);
    if (!file || !row) {
        d_.loop.after(0, [done, why] { done({Result::NoWorkout, {}, why}); });
        return;
    }
    OAuthPlatform::UploadRequest request;
    request.name = "Trelvo " + row->programeName;
    request.sportType = sportType(file->kind);
    // The row's id and start: the same workout is the same external id on every try.
    request.externalId = file->name.substr(0, file->name.rfind('.'));
    request.fileName = file->name;
    request.fit = file->bytes;
    oauth_.send(request, [this, alive = std::weak_ptr<bool>(alive_), id, done = std::move(done)](
                             Outcome outcome, std::string uploadId) mutable {
        if (alive.expired()) return;
        if (outcome.result == Result::Processing && !uploadId.empty()) {
            // Stored before the poll: if the app ends meanwhile, the next try polls this id
            // instead of sending the file again.
            record(id, Platform::OAuth, outcome, uploadId);
            pollOAuth(id, uploadId, std::move(done));
            return;
        }
        settleOAuth(id, uploadId, std::move(outcome), false, std::move(done));
    });
}

// Asks after uploadId and hands the answer to settleOAuth. followed is passed on unchanged, so the
// answer to a poll begun for a duplicate is known as such.
void Uploads::pollOAuth(std::int64_t id, const std::string& uploadId, std::function<void(Outcome)> done,
                        bool followed) {
    oauth_.poll(uploadId, [this, alive = std::weak_ptr<bool>(alive_), id, uploadId, followed,
                           done = std::move(done)](Outcome outcome) mutable {
        if (alive.expired()) return;
        settleOAuth(id, uploadId, std::move(outcome), followed, std::move(done));
    });
}

// A refusal naming activity 345 becomes Uploaded with 345, and the row is done. One naming upload
// 12 makes the row pending with 12 and polls that with followed set; if 12 is refused too, that
// refusal stands and the row is deleted.
void Uploads::settleOAuth(std::int64_t id, const std::string& uploadId, Outcome outcome, bool followed,
                          std::function<void(Outcome)> done) {
    // Refused as a copy of what the platform has (the reply to an earlier send was lost): the row
    // takes what became of that one, and nothing goes again. Followed once, so two uploads that name
    // each other end.
    if (outcome.result == Result::Refused && !followed) {
        if (const auto dup = duplicateOf(outcome.reason)) {
            // A refusal that names uploadId itself leads nowhere new, so it matches neither branch
            // and stays a refusal.
            if (dup->of == Duplicate::Of::Activity) {
                outcome = {Result::Uploaded, dup->id, {}};
            } else if (dup->id != uploadId) {
                d_.db.setUpload(id, platformName(Platform::OAuth), {kPending, dup->id, {}});
                pollOAuth(id, dup->id, std::move(done), true);
                return;
            }
        }
    }
    // A poll that still ends in Processing comes here too: the row is written as pending with the
    // same id, and done is told Processing.
    record(id, Platform::OAuth, outcome, uploadId);
    done(std::move(outcome));
}

}  // namespace upload
