#pragma once
// The two training platforms a stored workout can go to, and what became of an upload.

#include <optional>
#include <string>
#include <string_view>

#include "engine/Http.h"

namespace upload {

// The key platform: the user pastes an athlete id and a personal API key. The OAuth platform: the
// user signs in in the browser and the app keeps the tokens.
enum class Platform { Key, OAuth };
std::optional<Platform> platformNamed(std::string_view name);  // "key" or "oauth"
const char* platformName(Platform platform);                   // the table column's text, and the runner's

enum class Result {
    Uploaded,         // activityId is the platform's
    AlreadyUploaded,  // the row went there before (activityId); nothing sent
    NotSetUp,         // no key, or not signed in
    Unauthorised,     // the key or the sign-in was refused
    Refused,          // the platform refused the workout (reason: its words)
    Processing,       // accepted, still being processed when the app stopped asking
    Failed,           // no answer, or none the app can read
    Busy,             // this row is on its way to this platform already
    NoWorkout,        // no such row, or one without anything to export
};

struct Outcome {
    Result result = Result::Failed;
    std::string activityId;
    std::string reason;
};

// Only a 2xx reply is the platform's answer.
inline bool answered(const engine::HttpReply& reply) {
    return reply.ok && reply.status / 100 == 2;
}

}  // namespace upload
