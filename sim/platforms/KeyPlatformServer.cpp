/*
 * Takes FIT uploads over HTTP for athletes who each have an API key, and keeps an activity for
 * each accepted file. handle() checks in a fixed order: route, athlete, key, file part, planned
 * refusal, readability, duplicate; the first failure decides the status. It holds the mutex from
 * the athlete lookup on, and the other methods that touch the same data take it too, so they may
 * be called while the server runs.
 */
#include "platforms/KeyPlatformServer.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "engine/Sha256.h"
#include "formats/FitReader.h"
#include "upload/Wire.h"

namespace sim {
namespace {

StandInReply json(int status, const nlohmann::json& body) {
    return {status, body.dump(), "application/json"};
}

}  // namespace

KeyPlatformServer::KeyPlatformServer() {
    addAthlete(kDemoAthlete, kDemoKey);
}

KeyPlatformServer::~KeyPlatformServer() {
    stop();
}

void KeyPlatformServer::addAthlete(const std::string& id, const std::string& key) {
    std::lock_guard lock(mutex_);
    keys_[id] = key;
}

std::vector<KeyPlatformServer::Activity> KeyPlatformServer::activities() const {
    std::lock_guard lock(mutex_);
    return activities_;
}

void KeyPlatformServer::refuseNext(std::string words) {
    std::lock_guard lock(mutex_);
    refuseNext_ = std::move(words);
}

std::optional<int> KeyPlatformServer::start(int port, LoopbackLimits limits) {
    // Replaces whatever body limit the caller passed with 8 MiB.
    limits.maxBodyBytes = kMaxBodyBytes;
    return server_.listen(
        port, [this](const StandInRequest& request) { return handle(request); }, limits);
}

void KeyPlatformServer::stop() {
    server_.stop();
}

StandInReply KeyPlatformServer::handle(const StandInRequest& request) {
    // POST /api/v1/athlete/<id>/activities
    const std::string path = request.path();
    const std::string prefix = "/api/v1/athlete/", suffix = "/activities";
    if (request.method != "POST" || path.rfind(prefix, 0) != 0 ||
        path.size() <= prefix.size() + suffix.size() ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return json(404, {{"error", "not found"}});
    // The length test above requires at least one character here and keeps prefix and suffix from
    // overlapping.
    const std::string athlete = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());

    std::lock_guard lock(mutex_);
    const auto key = keys_.find(athlete);
    if (key == keys_.end()) return json(404, {{"error", "no such athlete"}});
    if (request.header("Authorization") != "Basic " + upload::base64("API_KEY:" + key->second))
        return json(401, {{"error", "wrong API key"}});
    const auto parts = multipartParts(request.header("Content-Type"), request.body);
    const auto file = parts.find("file");
    if (file == parts.end()) return json(400, {{"error", "no file"}});
    // The exchange clears the words, so one upload is refused; requests that failed an earlier
    // check do not use them up.
    if (!refuseNext_.empty()) return json(422, {{"error", std::exchange(refuseNext_, {})}});
    std::string why;
    const auto fit = readFit(file->second.content, &why);
    if (!fit) return json(422, {{"error", "not a FIT file: " + why}});
    const std::string digest(engine::asText(engine::sha256(file->second.content)));
    // Duplicates are judged per athlete, so two athletes may upload the same bytes.
    for (const Activity& a : activities_)
        if (a.athlete == athlete && a.digest == digest)
            return json(409, {{"id", a.id}, {"error", "duplicate"}});
    Activity a;
    // Activities are only ever appended, so the size gives unused ids: k1, k2 and so on.
    a.id = "k" + std::to_string(activities_.size() + 1);
    a.athlete = athlete;
    a.fileName = file->second.filename;
    a.records = fit->all(20).size();
    a.digest = digest;
    activities_.push_back(a);
    return json(201, {{"id", a.id}});
}

}  // namespace sim
