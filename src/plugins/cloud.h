#pragma once
// The cloud fitness service client: login (which links a new local profile to the account), the upload of a
// workout's detail log, and the workout calendar. It keeps no state between requests: the account id
// lives in the profile, the base URL in `site`. The password lives only as long as the login exchange.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Http.h"
#include "engine/Log.h"

class Database;
struct AppState;

// The account's profile as the service sends it, converted to the app's units.
struct CloudProfile {
    std::string nickname;
    int age = 0;
    int sex = 2;  // 1 = male, 2 = female
    int mhigh = 0, mweight = 0, imhigh = 0, imweight = 0;
};

enum class LoginResult {
    Success,
    Rejected,          // "fail", or a reply the client cannot read
    EmptyProfile,      // step 2 answered with empty text
    TransportFailure,  // no reply at all
};

struct LoginOutcome {
    LoginResult result = LoginResult::TransportFailure;
    std::string accountId;                // on success
    std::optional<CloudProfile> profile;  // on success
};

namespace cloud {

// The fixed multipart boundary of the upload (27 hyphens, 29 digits).
inline constexpr std::string_view kBoundary = "---------------------------14737809831466499882746641449";

// The upload body: one multipart part, file "USER.TXT" in field "AIRfile", carrying detail byte for byte.
std::string uploadBody(std::string_view detail);
// What a real account and profile hold; a reply beyond these is refused, not cut or clamped.
inline constexpr std::size_t kMaxAccountIdBytes = 256;
inline constexpr std::size_t kMaxNicknameBytes = 256;
inline constexpr std::pair<int, int> kAges{1, 120};
inline constexpr std::pair<int, int> kPounds{1, 1000};
inline constexpr std::pair<int, int> kInches{1, 120};

// A reply line split at commas, empty fields dropped.
std::vector<std::string> fields(std::string_view line);
// A reply split into lines at CR, LF or both; empty lines dropped.
std::vector<std::string> lines(std::string_view text);
// Reads a profile reply; absent when it has fewer fields than needed, a number is unreadable or out of
// the ranges above, or the nickname is too long or holds a control character.
std::optional<CloudProfile> parseProfile(std::string_view reply, double kgToLbs = 2.20462262);
// The account id in a step-1 login reply (without the reply's line end): absent for "fail", for
// replies without one and for an id no real account has (too long, a control character).
std::optional<std::string> accountIdFromLoginReply(std::string_view reply);
// Nearest whole number, halves upward.
int roundHalfUp(double x);

}  // namespace cloud

class Cloud {
  public:
    using LoginDone = std::function<void(const LoginOutcome&)>;
    using UploadDone = std::function<void(bool success)>;
    using CalendarDone = std::function<void(const std::optional<std::string>& reply)>;  // absent: failure
    using Alert = std::function<void(const std::string& title, const std::string& text)>;
    using Lookup = std::function<std::optional<std::string>(std::string_view key)>;

    // The base URL is read from state.site at every request.
    Cloud(engine::Http& http, engine::Log& log, Database& db, const AppState& state);
    ~Cloud();
    Cloud(const Cloud&) = delete;
    Cloud& operator=(const Cloud&) = delete;

    // Both login steps; on success the profile becomes a new local user and the current one. The
    // password is sent only to an https service (or over plain http to this machine). A reply other
    // than 2xx counts as no reply.
    void login(const std::string& userName, const std::string& password, LoginDone done);
    // Both upload steps; success needs a 2xx reply to each. Every other outcome is a failure: the row
    // stays to upload.
    void uploadDetailLog(const std::string& accountId, const std::string& detail, UploadDone done);
    void fetchWorkoutCalendar(const std::string& accountId, CalendarDone done);

    // The upload after a stored workout: when the current user has an account, uploads row historyId
    // (absent: the newest row, the one just stored), marks that row on success and tells the user with
    // the "oVY" alert. Sends nothing for a user without an account or a row that is already uploaded.
    void uploadAfterWorkout(Alert alert, Lookup str, std::optional<std::int64_t> historyId = std::nullopt);

  private:
    struct LoginExchange;
    void loginStep2(std::shared_ptr<LoginExchange> exchange, std::string accountId);
    std::string url(std::string_view endpoint, std::string_view query) const;

    engine::Http& http_;
    engine::Log& log_;
    Database& db_;
    const AppState& state_;
    // Completions that arrive after the client is gone find this expired and do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
