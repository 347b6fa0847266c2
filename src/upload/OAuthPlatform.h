#pragma once
// The OAuth platform's client. Sign-in is the authorisation code grant with PKCE (S256): the
// platform's page in the system browser, the code back through the redirect, exchanged for tokens
// that the secret store keeps. A token about to expire is refreshed first, and a request told 401
// refreshes once and is sent again; a refused refresh signs the user out. An upload carries the FIT
// file, a name, the trainer flag and the sport type, then is asked after until the platform says it
// is ready or refused. Tokens never reach the log; the base URL is read at every request.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config.h"
#include "engine/Clock.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/SecretStore.h"
#include "engine/SignInBrowser.h"
#include "upload/Platforms.h"
#include "upload/Replies.h"

namespace upload {

class OAuthPlatform {
  public:
    using RandomBytes = std::function<std::string(std::size_t count)>;
    static constexpr const char* kTokensSecret = "oauthPlatform.tokens";
    static constexpr std::int64_t kSignInWaitMs = 5 * 60 * 1000;
    static constexpr std::int64_t kPollMs = 2000;
    static constexpr int kPolls = 30;
    // A token this close to its end is refreshed before use.
    static constexpr std::int64_t kExpiryMarginS = 60;

    // random: none means the system's random device.
    OAuthPlatform(engine::Http& http, engine::Loop& loop, const engine::Clock& clock, engine::Log& log,
                  engine::SecretStore& secrets, const AppConfig& config, RandomBytes random = {});
    ~OAuthPlatform();
    OAuthPlatform(const OAuthPlatform&) = delete;
    OAuthPlatform& operator=(const OAuthPlatform&) = delete;

    enum class SignIn { SignedIn, Denied, Failed, TimedOut };
    // A sign-in already waiting is given up for this one (it completes with nothing).
    void signIn(engine::SignInBrowser& browser, std::function<void(SignIn)> done);
    void cancelSignIn();
    bool signingIn() const { return exchange_ != nullptr; }
    bool signedIn();
    void signOut();

    // A link the system handed the app. NotOurs: not the platform's way back (config's
    // oauthAppLink). Taken: the way back of the sign-in waiting for it, with its state. Refused: for
    // no sign-in, malformed, or another request's state; the sign-in waiting (if any) goes on
    // waiting, and each kind is logged once a sign-in, never with the code.
    enum class Link { NotOurs, Taken, Refused };
    Link appLink(std::string_view link);

    struct UploadRequest {
        std::string name;
        std::string sportType;   // "Run", "Walk", "Ride", "Elliptical", "Workout"
        std::string externalId;  // the row's, so the platform can tell a second copy
        std::string fileName;
        std::string fit;
    };
    // done: Uploaded, Refused or Processing (then uploadId names the upload to poll), NotSetUp,
    // Unauthorised or Failed.
    void send(const UploadRequest& request, std::function<void(Outcome, std::string uploadId)> done);
    // Asks after uploadId every kPollMs until the platform says ready or refused, at most kPolls
    // times (then Processing).
    void poll(const std::string& uploadId, std::function<void(Outcome)> done);

  private:
    struct Exchange;
    struct Call;
    using Answer = std::function<void(const engine::HttpReply* reply, Result without)>;
    void arrived(const std::shared_ptr<Exchange>& exchange, const std::string& query);
    void finishSignIn(SignIn result);
    Link refuseLink(unsigned kind, const char* why);
    // fn gets a fresh access token, or absent with the reason.
    void withAccess(bool forceRefresh, std::function<void(std::optional<std::string>, Result)> fn);
    void authorised(std::shared_ptr<Call> call, bool retried, Answer answer);
    void pollOnce(std::string uploadId, int left, std::function<void(Outcome)> done);
    std::string base() const { return config_.oauthPlatformBase; }

    engine::Http& http_;
    engine::Loop& loop_;
    const engine::Clock& clock_;
    engine::Log& log_;
    engine::SecretStore& secrets_;
    const AppConfig& config_;
    RandomBytes random_;
    std::shared_ptr<Exchange> exchange_;
    unsigned loggedRefusals_ = 0;  // bits: the kinds of refused app links logged since the last sign-in
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace upload
