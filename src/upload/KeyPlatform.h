#pragma once
// The key platform's client: one multipart POST of the FIT file to the athlete's activities, with the
// key in a Basic authorisation header. The base URL is read at every request.

#include <functional>
#include <memory>
#include <string>

#include "config.h"
#include "engine/Http.h"
#include "upload/Platforms.h"

namespace upload {

class KeyPlatform {
  public:
    KeyPlatform(engine::Http& http, const AppConfig& config) : http_(http), config_(config) {}
    ~KeyPlatform() { *alive_ = false; }
    KeyPlatform(const KeyPlatform&) = delete;
    KeyPlatform& operator=(const KeyPlatform&) = delete;

    // done gets Uploaded (with the activity id; also for a file the platform has already, 409),
    // Unauthorised (401, 403; 404: no such athlete), Refused (another 4xx, 422 with its words) or Failed.
    void upload(const std::string& athleteId, const std::string& key, const std::string& fileName,
                const std::string& fit, std::function<void(Outcome)> done);

  private:
    engine::Http& http_;
    const AppConfig& config_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace upload
