/*
 * Plays a platform where an app signs in with OAuth, renews its tokens, uploads FIT files and
 * polls for the result. authorize() stores a one-time code with its challenge, token() trades it
 * for an access and a refresh token, postUpload() files the upload, and getUpload() moves it
 * towards ready. handle() takes the mutex once for the whole request, so the methods it calls must
 * not lock it again. The public setters and getters lock for themselves.
 */
#include "platforms/OAuthPlatformServer.h"

#include <nlohmann/json.hpp>
#include <random>
#include <utility>

#include "cloud/CloudServer.h"
#include "formats/FitReader.h"
#include "upload/Wire.h"

namespace sim {
namespace {

StandInReply json(int status, const nlohmann::json& body) {
    return {status, body.dump(), "application/json"};
}

// A missing field reads as empty, so the comparisons below treat it like a wrong value.
std::string field(std::string_view form, std::string_view name) {
    return formValue(form, name).value_or("");
}

// Where the app may be sent back to: a loopback listener, or the app's own link.
bool appRedirect(const std::string& uri) {
    // Each prefix includes the character after the address, so a longer host name that begins with
    // the same digits does not match.
    return uri.rfind("http://127.0.0.1:", 0) == 0 || uri.rfind("http://127.0.0.1/", 0) == 0 ||
           uri.rfind("trelvo:", 0) == 0;
}

}  // namespace

OAuthPlatformServer::OAuthPlatformServer(const engine::Clock& clock) : clock_(clock) {}

OAuthPlatformServer::~OAuthPlatformServer() {
    stop();
}

void OAuthPlatformServer::setTokenLifetime(std::int64_t seconds) {
    std::lock_guard lock(mutex_);
    // Tokens already issued keep their expiry, which was fixed when they were made.
    lifetime_ = seconds;
}

void OAuthPlatformServer::setProcessingPolls(int polls) {
    std::lock_guard lock(mutex_);
    // Copied into each upload as it arrives, so earlier uploads keep their own count.
    processingPolls_ = polls;
}

void OAuthPlatformServer::denyNextSignIn() {
    std::lock_guard lock(mutex_);
    denyNext_ = true;
}

void OAuthPlatformServer::refuseNextUpload(std::string words) {
    std::lock_guard lock(mutex_);
    refuseNext_ = std::move(words);
}

// Refresh tokens stay valid, so the app can recover without a new sign-in; after revokeAll() it
// cannot.
void OAuthPlatformServer::revokeAccessTokens() {
    std::lock_guard lock(mutex_);
    access_.clear();
}

void OAuthPlatformServer::revokeAll() {
    std::lock_guard lock(mutex_);
    access_.clear();
    refresh_.clear();
}

std::vector<OAuthPlatformServer::Upload> OAuthPlatformServer::uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

int OAuthPlatformServer::refreshes() const {
    std::lock_guard lock(mutex_);
    return refreshes_;
}

std::optional<int> OAuthPlatformServer::start(int port, LoopbackLimits limits) {
    limits.maxBodyBytes = kMaxBodyBytes;
    return server_.listen(
        port, [this](const StandInRequest& request) { return handle(request); }, limits);
}

void OAuthPlatformServer::stop() {
    server_.stop();
}

// The counter makes each value unique within this server, and the random part makes it differ
// between runs. The counter is raised without locking here, so mutex_ must be held.
std::string OAuthPlatformServer::fresh(const char* prefix) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return prefix + std::to_string(++counter_) + "-" + std::to_string(random() % 1000000007);
}

StandInReply OAuthPlatformServer::handle(const StandInRequest& request) {
    const std::string path = request.path();
    std::lock_guard lock(mutex_);
    if (request.method == "GET" && path == "/oauth/authorize") return authorize(request);
    if (request.method == "POST" && path == "/oauth/token") return token(request);
    if (request.method == "POST" && path == "/api/uploads") return postUpload(request);
    const std::string uploads = "/api/uploads/";
    if (request.method == "GET" && path.rfind(uploads, 0) == 0) {
        if (!authorised(request)) return json(401, {{"error", "invalid token"}});
        return getUpload(path.substr(uploads.size()));
    }
    return json(404, {{"error", "not found"}});
}

StandInReply OAuthPlatformServer::authorize(const StandInRequest& request) {
    const std::string_view q = request.query();
    const std::string redirect = field(q, "redirect_uri");
    // Answered directly and not by redirect, because the redirect address itself may be the part
    // that was refused.
    if (field(q, "client_id") != kClientId || !appRedirect(redirect))
        return {400, "unknown client or redirect"};
    const std::string state = field(q, "state");
    std::string target = redirect + (redirect.find('?') == std::string::npos ? "?" : "&");
    if (field(q, "response_type") != "code" || field(q, "code_challenge_method") != "S256" ||
        field(q, "code_challenge").empty()) {
        target += upload::form({{"error", "invalid_request"}, {"state", state}});
    } else if (std::exchange(denyNext_, false)) {
        target += upload::form({{"error", "access_denied"}, {"state", state}});
    } else {
        const std::string code = fresh("code");
        // Both values are kept for token(), which demands the same redirect and a verifier that
        // matches the challenge.
        codes_[code] = {field(q, "code_challenge"), redirect};
        target += upload::form({{"code", code}, {"state", state}});
    }
    // The body names the target too, for a client that does not follow redirects.
    StandInReply reply{302, target};
    reply.location = target;
    return reply;
}

StandInReply OAuthPlatformServer::issue() {
    const std::string access = fresh("access"), refresh = fresh("refresh");
    // Stores the moment of expiry, not the lifetime, measured on the clock given to the
    // constructor.
    access_[access] = clock_.epochSeconds() + lifetime_;
    refresh_[refresh] = true;
    return json(200, {{"token_type", "Bearer"},
                      {"access_token", access},
                      {"refresh_token", refresh},
                      {"expires_in", lifetime_}});
}

StandInReply OAuthPlatformServer::token(const StandInRequest& request) {
    const std::string& body = request.body;
    if (field(body, "client_id") != kClientId) return json(401, {{"error", "invalid_client"}});
    const std::string grant = field(body, "grant_type");
    if (grant == "authorization_code") {
        const auto it = codes_.find(field(body, "code"));
        if (it == codes_.end()) return json(400, {{"error", "invalid_grant"}});
        // A copy, because the erase below destroys the entry. Erasing comes before the checks, so
        // a wrong verifier uses up the code as well.
        const Grant g = it->second;
        codes_.erase(it);  // a code is good once
        if (g.redirectUri != field(body, "redirect_uri") ||
            upload::codeChallenge(field(body, "code_verifier")) != g.challenge)
            return json(400, {{"error", "invalid_grant"}});
        return issue();
    }
    if (grant == "refresh_token") {
        const auto it = refresh_.find(field(body, "refresh_token"));
        if (it == refresh_.end()) return json(400, {{"error", "invalid_grant"}});
        // A refresh token is also good once: issue() hands out a new pair, and the app must keep
        // the new one.
        refresh_.erase(it);
        ++refreshes_;
        return issue();
    }
    return json(400, {{"error", "unsupported_grant_type"}});
}

bool OAuthPlatformServer::authorised(const StandInRequest& request) const {
    const std::string header = request.header("Authorization");
    if (header.rfind("Bearer ", 0) != 0) return false;
    const auto it = access_.find(header.substr(7));
    // The expiry second itself no longer counts: a token issued at 1000 for 3600 seconds works at
    // 4599 and fails at 4600.
    return it != access_.end() && it->second > clock_.epochSeconds();
}

StandInReply OAuthPlatformServer::postUpload(const StandInRequest& request) {
    if (!authorised(request)) return json(401, {{"error", "invalid token"}});
    const auto parts = multipartParts(request.header("Content-Type"), request.body);
    const auto value = [&parts](const char* name) {
        const auto it = parts.find(name);
        return it == parts.end() ? std::string() : it->second.content;
    };
    const auto file = parts.find("file");
    if (file == parts.end() || value("data_type") != "fit")
        return json(400, {{"error", "a FIT file in field file, data_type fit"}});
    Upload u;
    // Uploads are only appended, so the size gives the next free id, starting at 1.
    u.id = std::to_string(uploads_.size() + 1);
    u.name = value("name");
    u.trainer = value("trainer");
    u.sportType = value("sport_type");
    u.externalId = value("external_id");
    u.pollsLeft = processingPolls_;
    std::string why;
    if (const auto fit = readFit(file->second.content, &why)) {
        u.records = fit->all(20).size();
    } else {
        // An unreadable file is still filed and answered with 201; the app learns of the error
        // when it polls.
        u.error = "the file could not be read: " + why;
    }
    // Earlier uploads that failed do not count, so a file can be sent again under the same
    // external id. Once an error is set, later matches leave it alone.
    for (const Upload& other : uploads_)
        if (u.error.empty() && !u.externalId.empty() && other.externalId == u.externalId &&
            other.error.empty())
            u.error = "duplicate of upload " + other.id;
    // An upload that has already failed leaves the planned refusal for the next one.
    if (u.error.empty() && !refuseNext_.empty()) u.error = std::exchange(refuseNext_, {});
    uploads_.push_back(u);
    // The status comes on polls; the upload itself is always taken in.
    nlohmann::json status = {{"id", std::stoll(u.id)},
                             {"status", "Your activity is being processed."},
                             {"error", nullptr},
                             {"activity_id", nullptr}};
    return json(201, status);
}

StandInReply OAuthPlatformServer::getUpload(const std::string& id) {
    for (Upload& u : uploads_) {
        if (u.id != id) continue;
        nlohmann::json status = {{"id", std::stoll(u.id)}, {"error", nullptr}, {"activity_id", nullptr}};
        // An error is reported on the first poll, whatever number of polls is left.
        if (!u.error.empty()) {
            status["status"] = "There was an error processing your activity.";
            status["error"] = u.error;
        } else if (u.pollsLeft > 0) {
            // With a count of 2, the first two polls say processing and the third says ready.
            --u.pollsLeft;
            status["status"] = "Your activity is still being processed.";
        } else {
            // Set on the first ready poll and kept, so later polls repeat the same id: upload 3
            // becomes activity 93.
            if (u.activityId.empty()) u.activityId = "9" + u.id;
            status["status"] = "Your activity is ready.";
            status["activity_id"] = std::stoll(u.activityId);
        }
        return json(200, status);
    }
    return json(404, {{"error", "no such upload"}});
}

}  // namespace sim
