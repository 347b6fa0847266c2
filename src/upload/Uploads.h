#pragma once
// Uploads of stored workouts to the training platforms, one row to one platform at a time, and the
// platforms' set-up (the key platform's athlete id and key, the OAuth platform's sign-in). Where a
// row went is kept in the database (table uploads): a row that is on a platform is never sent there
// again, one that a platform is still processing is asked after instead of sent again, and a row on
// its way is not sent a second time meanwhile. Secrets live in the secret store and never reach the
// log.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "config.h"
#include "engine/Clock.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/SecretStore.h"
#include "upload/KeyPlatform.h"
#include "upload/OAuthPlatform.h"
#include "upload/Platforms.h"

class Database;

namespace upload {

class Uploads {
  public:
    static constexpr const char* kAthleteSecret = "keyPlatform.athlete";
    static constexpr const char* kKeySecret = "keyPlatform.key";
    static constexpr std::size_t kMaxAthleteBytes = 64;
    static constexpr std::size_t kMaxKeyBytes = 256;

    struct Deps {
        engine::Http& http;
        engine::Loop& loop;
        const engine::Clock& clock;
        engine::Log& log;
        engine::SecretStore& secrets;
        Database& db;
        const AppConfig& config;
        OAuthPlatform::RandomBytes random;  // none: the system's
    };
    explicit Uploads(Deps deps);
    ~Uploads();
    Uploads(const Uploads&) = delete;
    Uploads& operator=(const Uploads&) = delete;

    // The one way a stored row goes to a platform: the history screen, the runner and any later
    // button call this. done runs once, on the loop.
    void upload(std::int64_t historyId, Platform platform, std::function<void(Outcome)> done);
    // Where the row is on the platform, when it is there.
    std::optional<std::string> activityId(std::int64_t historyId, Platform platform);

    // false when the id or key is empty, too long or holds a blank or control character, or the
    // store would not keep them.
    bool setKey(const std::string& athleteId, const std::string& key);
    void forgetKey();
    std::string athleteId();
    bool isSetUp(Platform platform);

    OAuthPlatform& oauth() { return oauth_; }

  private:
    void uploadToKey(std::int64_t id, std::function<void(Outcome)> done);
    void uploadToOAuth(std::int64_t id, std::function<void(Outcome)> done);
    void pollOAuth(std::int64_t id, const std::string& uploadId, std::function<void(Outcome)> done,
                   bool followed = false);
    void settleOAuth(std::int64_t id, const std::string& uploadId, Outcome outcome, bool followed,
                     std::function<void(Outcome)> done);
    void record(std::int64_t id, Platform platform, const Outcome& outcome, const std::string& uploadId = {});

    Deps d_;
    KeyPlatform key_;
    OAuthPlatform oauth_;
    std::set<std::pair<std::int64_t, Platform>> onTheirWay_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

const char* resultName(Result result);  // for the log and the runner: "uploaded", "refused"...

}  // namespace upload
