/*
 * Signs the user in with an OAuth code exchange, keeps the tokens in the secret store, and sends
 * and polls uploads with them. The one sign-in under way lives in exchange_: signIn fills it,
 * arrived trades the code for tokens, and finishSignIn or cancelSignIn empties it, so late
 * callbacks are known by comparing their exchange with it. Uploads and polls go through
 * authorised, which takes a token from withAccess and retries once after a 401; outcomeOf then
 * reads the reply. Callbacks left with the loop, browser or HTTP client watch alive_ and return
 * early once the object is gone.
 */
#include "upload/OAuthPlatform.h"

#include <random>
#include <utility>

#include "engine/NumberText.h"
#include "plugins/tools.h"
#include "upload/Wire.h"

namespace upload {
namespace {

// One draw of the device makes one byte, from its low eight bits: 0x1234 gives 0x34.
std::string systemRandom(std::size_t count) {
    std::random_device device;
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out += static_cast<char>(device() & 0xff);
    return out;
}

// Goes through every byte even after a difference, so the time taken does not tell how much of a
// wrong state matched. XOR is zero only for equal bytes and diff gathers the results; only a
// different length answers at once.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

// One sign-in, from its start to a result or a cancel. The browser is not owned and must outlive
// the sign-in, since finishing, cancelling and the destructor all call stop() on it. The verifier
// and redirectUri are kept because the token request has to match the authorise request.
struct OAuthPlatform::Exchange {
    engine::SignInBrowser* browser = nullptr;
    std::string verifier;
    std::string state;
    std::string redirectUri;
    std::function<void(SignIn)> done;
    engine::TimerId timer = 0;
};

// A request sent with the access token, which may be sent again with a fresh one.
struct OAuthPlatform::Call {
    // False means a GET, which leaves body unused. The access token is not kept in headers:
    // authorised adds it to a copy at each attempt.
    bool post = false;
    std::string url;
    engine::Headers headers;
    std::string body;
};

OAuthPlatform::OAuthPlatform(engine::Http& http, engine::Loop& loop, const engine::Clock& clock,
                             engine::Log& log, engine::SecretStore& secrets, const AppConfig& config,
                             RandomBytes random)
    : http_(http),
      loop_(loop),
      clock_(clock),
      log_(log),
      secrets_(secrets),
      config_(config),
      random_(random ? std::move(random) : RandomBytes(systemRandom)) {}

OAuthPlatform::~OAuthPlatform() {
    *alive_ = false;
    // A sign-in still waiting is dropped without calling its done.
    if (exchange_) {
        loop_.cancel(exchange_->timer);
        exchange_->browser->stop();
    }
}

// --- sign-in ----------------------------------------------------------------------------------

void OAuthPlatform::signIn(engine::SignInBrowser& browser, std::function<void(SignIn)> done) {
    // Comes before the base URL check, so a new sign-in that fails at once has still ended the one
    // before.
    cancelSignIn();
    if (!tools::safeForSecret(base())) {
        done(SignIn::Failed);
        return;
    }
    auto exchange = std::make_shared<Exchange>();
    exchange->browser = &browser;
    // The browser is given only the challenge made from the verifier; the verifier itself goes
    // with the token request, so a code alone does not bring tokens. The state ties the answer to
    // this request.
    exchange->verifier = codeVerifier(random_(32));
    exchange->state = base64Url(random_(16));
    exchange->done = std::move(done);
    // The listener and the timer hold the exchange weakly, so they do not keep an ended sign-in
    // alive. Comparing with exchange_ also drops a callback that belongs to an earlier sign-in.
    std::weak_ptr<Exchange> weak = exchange;
    const auto redirect =
        browser.listen([this, alive = std::weak_ptr<bool>(alive_), weak](std::string query) {
            if (alive.expired()) return;
            if (auto e = weak.lock(); e && e == exchange_) arrived(e, query);
        });
    // Nothing is in exchange_ yet, so done is called directly: finishSignIn would find no sign-in
    // to finish.
    if (!redirect) {
        exchange->done(SignIn::Failed);
        return;
    }
    exchange->redirectUri = *redirect;
    loggedRefusals_ = 0;
    exchange->timer = loop_.after(kSignInWaitMs, [this, alive = std::weak_ptr<bool>(alive_), weak] {
        if (alive.expired()) return;
        if (auto e = weak.lock(); e && e == exchange_) finishSignIn(SignIn::TimedOut);
    });
    // Set before the browser opens, so an answer that comes while open() is still running finds
    // its sign-in waiting.
    exchange_ = exchange;
    browser.open(base() + "oauth/authorize?" +
                 form({{"response_type", "code"},
                       {"client_id", config_.oauthClientId},
                       {"redirect_uri", exchange->redirectUri},
                       {"scope", "activity:write"},
                       {"state", exchange->state},
                       {"code_challenge", codeChallenge(exchange->verifier)},
                       {"code_challenge_method", "S256"}}));
}

void OAuthPlatform::cancelSignIn() {
    if (!exchange_) return;
    loop_.cancel(exchange_->timer);
    exchange_->browser->stop();
    exchange_.reset();
}

void OAuthPlatform::finishSignIn(SignIn result) {
    // Emptied before done is called, so done may start another sign-in without it being wiped
    // afterwards, and a second finish finds nothing and returns.
    auto exchange = std::exchange(exchange_, nullptr);
    if (!exchange) return;
    loop_.cancel(exchange->timer);
    exchange->browser->stop();
    if (exchange->done) exchange->done(result);
}

void OAuthPlatform::arrived(const std::shared_ptr<Exchange>& exchange, const std::string& query) {
    // The way back is used once: whatever arrives, nothing more is listened for.
    exchange->browser->stop();
    const auto callback = callbackQuery(query);
    // A state that is not ours is someone else's request: never exchanged.
    if (!callback || !sameText(callback->state, exchange->state)) {
        // An error answer without our state ends here as well, because callbackQuery lets an error
        // through with no state.
        finishSignIn(SignIn::Failed);
        return;
    }
    if (!callback->error.empty()) {
        // Any error word counts as a denial; the word itself is not passed on.
        finishSignIn(SignIn::Denied);
        return;
    }
    const std::string body = form({{"grant_type", "authorization_code"},
                                   {"code", callback->code},
                                   {"redirect_uri", exchange->redirectUri},
                                   {"client_id", config_.oauthClientId},
                                   {"code_verifier", exchange->verifier}});
    http_.post(
        base() + "oauth/token",
        {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}}, body,
        [this, alive = std::weak_ptr<bool>(alive_), exchange](const engine::HttpReply& reply) {
            // A cancel, a timeout or a newer sign-in during the request has changed exchange_, so
            // late tokens are dropped and not stored.
            if (alive.expired() || exchange != exchange_) return;
            const auto tokens =
                answered(reply) ? tokenReply(reply.body, clock_.epochSeconds()) : std::nullopt;
            // The refresh token is required, since tokensFromText rejects stored tokens without
            // one and the user would not count as signed in.
            if (!tokens || tokens->refresh.empty()) {
                // A 4xx is the platform turning the code down; no connection, a 5xx or an
                // unreadable 2xx is Failed.
                finishSignIn(reply.ok && reply.status / 100 == 4 ? SignIn::Denied : SignIn::Failed);
                return;
            }
            finishSignIn(secrets_.put(kTokensSecret, tokensText(*tokens)) ? SignIn::SignedIn
                                                                          : SignIn::Failed);
        },
        engine::Redirects::SameOrigin);
}

// The checks made here are partly those of arrived, but must come first: arrived ends the sign-in
// on a malformed query or a foreign state, while a link refused here leaves it waiting. The
// redirectUri test also keeps a link from answering a sign-in whose browser gave some other
// redirect.
OAuthPlatform::Link OAuthPlatform::appLink(std::string_view link) {
    const auto query = appLinkQuery(link, config_.oauthAppLink);
    if (!query) return Link::NotOurs;
    if (!exchange_ || exchange_->redirectUri != config_.oauthAppLink)
        return refuseLink(1, "no sign-in is waiting for it");
    const auto callback = callbackQuery(*query);
    if (!callback) return refuseLink(2, "it is malformed");
    // Another app may send the link too: only this request's state is its answer.
    if (!sameText(callback->state, exchange_->state)) return refuseLink(4, "its state is another request's");
    log_.write("sign-in: the platform's answer came back through the app link");
    arrived(exchange_, *query);
    return Link::Taken;
}

OAuthPlatform::Link OAuthPlatform::refuseLink(unsigned kind, const char* why) {
    // Once a kind: a flood of links is not a flood of lines. The link itself may hold a code.
    if (!(loggedRefusals_ & kind)) log_.write(std::string("sign-in: an app link was refused: ") + why);
    // Each kind is one bit, so the kinds add up: after kinds 1 and 4 the value is 5, and a further
    // 4 writes no line while a first 2 still does. A new sign-in sets it back to 0.
    loggedRefusals_ |= kind;
    return Link::Refused;
}

bool OAuthPlatform::signedIn() {
    const auto text = secrets_.get(kTokensSecret);
    // An expired access token still counts as signed in, because withAccess can refresh it.
    return text && tokensFromText(*text);
}

void OAuthPlatform::signOut() {
    // Cancelled first, so the reply to a token request of that sign-in cannot store tokens after
    // the erase.
    cancelSignIn();
    secrets_.erase(kTokensSecret);
}

// --- tokens -----------------------------------------------------------------------------------

void OAuthPlatform::withAccess(bool forceRefresh,
                               std::function<void(std::optional<std::string>, Result)> fn) {
    // With no tokens, an unsuitable base URL or a token still good, fn runs before withAccess
    // returns; otherwise it runs from the refresh reply.
    const auto text = secrets_.get(kTokensSecret);
    const auto tokens = text ? tokensFromText(*text) : std::nullopt;
    if (!tokens) {
        fn(std::nullopt, Result::NotSetUp);
        return;
    }
    if (!tools::safeForSecret(base())) {
        fn(std::nullopt, Result::Failed);
        return;
    }
    // With the margin of 60 and a clock at 1000, a token ending at 1061 is used as it is and one
    // ending at 1060 is refreshed.
    if (!forceRefresh && tokens->expiresAt > clock_.epochSeconds() + kExpiryMarginS) {
        // The Result beside a token is only a filler: authorised reads it when the token is
        // absent.
        fn(tokens->access, Result::Uploaded);
        return;
    }
    const std::string body = form({{"grant_type", "refresh_token"},
                                   {"refresh_token", tokens->refresh},
                                   {"client_id", config_.oauthClientId}});
    http_.post(
        base() + "oauth/token",
        {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}}, body,
        [this, alive = std::weak_ptr<bool>(alive_), old = *tokens,
         fn = std::move(fn)](const engine::HttpReply& reply) {
            if (alive.expired()) return;
            // Only these two statuses erase the tokens. After a lost connection or a 500 they
            // stay, so a later call can try the refresh again.
            if (reply.ok && (reply.status == 400 || reply.status == 401)) {
                // The platform no longer knows this sign-in: the user signs in again.
                secrets_.erase(kTokensSecret);
                fn(std::nullopt, Result::Unauthorised);
                return;
            }
            auto fresh = answered(reply) ? tokenReply(reply.body, clock_.epochSeconds()) : std::nullopt;
            if (!fresh) {
                fn(std::nullopt, Result::Failed);
                return;
            }
            // A reply may leave the refresh token out, meaning the old one still holds. Storing an
            // empty one would make tokensFromText reject the whole text.
            if (fresh->refresh.empty()) fresh->refresh = old.refresh;
            secrets_.put(kTokensSecret, tokensText(*fresh));
            fn(fresh->access, Result::Uploaded);
        },
        engine::Redirects::SameOrigin);
}

// The retried flag also serves as forceRefresh: the first attempt takes the stored token if it is
// fresh enough, the second must get a new one, since the platform has just refused a token that
// looked good. A second 401 goes to answer, so there is no loop.
void OAuthPlatform::authorised(std::shared_ptr<Call> call, bool retried, Answer answer) {
    withAccess(
        retried, [this, alive = std::weak_ptr<bool>(alive_), call, retried, answer = std::move(answer)](
                     std::optional<std::string> access, Result without) mutable {
            if (alive.expired()) return;
            if (!access) {
                answer(nullptr, without);
                return;
            }
            // A copy, so the second attempt does not carry the old Authorization header beside the
            // new one.
            engine::Headers headers = call->headers;
            headers.emplace_back("Authorization", "Bearer " + *access);
            auto done = [this, alive, call, retried,
                         answer = std::move(answer)](const engine::HttpReply& reply) mutable {
                if (alive.expired()) return;
                // A token the platform gave up before its time: once more with a fresh one.
                if (reply.ok && reply.status == 401 && !retried) {
                    authorised(call, true, std::move(answer));
                    return;
                }
                // With a reply present, outcomeOf ignores the Result given here.
                answer(&reply, Result::Failed);
            };
            if (call->post) {
                http_.post(call->url, headers, call->body, std::move(done), engine::Redirects::SameOrigin);
            } else {
                http_.get(call->url, headers, std::move(done), engine::Redirects::SameOrigin);
            }
        });
}

// --- uploads ----------------------------------------------------------------------------------

namespace {

// What a reply to an upload or a poll says.
Outcome outcomeOf(const engine::HttpReply* reply, Result without, std::string* uploadId) {
    if (!reply) return {without, {}, {}};
    if (!reply->ok) return {Result::Failed, {}, reply->error};
    if (reply->status == 401 || reply->status == 403) return {Result::Unauthorised, {}, {}};
    // Read before the status is judged, because a 4xx may carry the platform's words: a 422 with
    // an id and the error "bad file" is Refused with those words, while a 422 with an unreadable
    // body is Failed with "HTTP 422".
    const auto status = uploadStatus(reply->body);
    if (reply->status / 100 == 4 && status && status->state == UploadStatus::State::Refused)
        return {Result::Refused, {}, status->error};
    if (!answered(*reply)) return {Result::Failed, {}, "HTTP " + engine::intText(reply->status)};
    if (!status) return {Result::Failed, {}, "unreadable reply"};
    // Filled only for a readable 2xx, so the caller's uploadId stays empty after other outcomes.
    if (uploadId) *uploadId = status->uploadId;
    switch (status->state) {
        case UploadStatus::State::Ready:
            return {Result::Uploaded, status->activityId, {}};
        case UploadStatus::State::Refused:
            return {Result::Refused, {}, status->error};
        case UploadStatus::State::Processing:
            break;
    }
    return {Result::Processing, {}, {}};
}

}  // namespace

void OAuthPlatform::send(const UploadRequest& request, std::function<void(Outcome, std::string)> done) {
    const Multipart body = multipart({{"name", request.name},
                                      {"trainer", "1"},
                                      {"sport_type", request.sportType},
                                      {"data_type", "fit"},
                                      {"external_id", request.externalId}},
                                     {"file", request.fileName, request.fit});
    // Shared, because the request must last through a token refresh and perhaps a second sending,
    // long after send has returned.
    auto call = std::make_shared<Call>();
    call->post = true;
    call->url = base() + "api/uploads";
    call->headers = {{"Content-Type", body.contentType}, {"Accept", "application/json"}};
    call->body = body.body;
    authorised(call, false, [done = std::move(done)](const engine::HttpReply* reply, Result without) {
        std::string uploadId;
        Outcome outcome = outcomeOf(reply, without, &uploadId);
        done(std::move(outcome), std::move(uploadId));
    });
}

void OAuthPlatform::poll(const std::string& uploadId, std::function<void(Outcome)> done) {
    pollOnce(uploadId, kPolls, std::move(done));
}

void OAuthPlatform::pollOnce(std::string uploadId, int left, std::function<void(Outcome)> done) {
    // The count went down with each unfinished answer, so this is reached after kPolls requests,
    // at least 30 times 2000 ms, or one minute, after poll was called.
    if (left <= 0) {
        done({Result::Processing, {}, {}});
        return;
    }
    // The wait comes before each request, the first included, which gives the platform time to
    // process the file.
    loop_.after(kPollMs, [this, alive = std::weak_ptr<bool>(alive_), uploadId, left,
                          done = std::move(done)]() mutable {
        if (alive.expired()) return;
        auto call = std::make_shared<Call>();
        call->url = base() + "api/uploads/" + escaped(uploadId);
        call->headers = {{"Accept", "application/json"}};
        // Each poll starts with retried false, so each may refresh the token once.
        authorised(call, false,
                   [this, uploadId, left, done = std::move(done)](const engine::HttpReply* reply,
                                                                  Result without) mutable {
                       const Outcome outcome = outcomeOf(reply, without, nullptr);
                       // Only Processing asks again; any other result, a failed request included,
                       // ends the polling.
                       if (outcome.result == Result::Processing) {
                           pollOnce(uploadId, left - 1, std::move(done));
                       } else {
                           done(outcome);
                       }
                   });
    });
}

}  // namespace upload
