/*
 * Turns service calls into chains of HTTP callbacks and checks the text that comes back before
 * anything is stored. A login takes the account id from the first reply, fetches the profile with
 * it and adds the local user. An upload posts a stored row's detail, then asks for it to be
 * processed, and the row is marked only if both replies are 2xx. The free functions in the cloud
 * namespace build and parse the payloads without touching the client's state. Completions test a
 * weak pointer to alive_ before they use the client or call back, so a caller hears nothing once
 * the client is destroyed.
 */
#include "plugins/cloud.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "engine/NumberText.h"
#include "plugins/database.h"
#include "plugins/tools.h"
#include "state.h"
#include "upload/Wire.h"

namespace cloud {
namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// A plain decimal number ("154", "154.5", "-3"); no exponent, no words.
std::optional<double> decimal(std::string_view text) {
    // fields() splits at commas only, so the last field of a reply can still carry its line end;
    // trimming lets "70\r\n" read as 70.
    const std::string_view s = trimmed(text);
    return engine::parsePlainDecimal(s);
}

// A whole number within what a real person's profile holds.
std::optional<int> whole(std::optional<double> value, int lowest, int highest) {
    // The limits are those of the rounded result: for 1 to 120, 0.5 passes and becomes 1, while
    // 120.5 is refused because it would become 121. Testing before the conversion also keeps huge
    // values out of the cast to int.
    if (!value || *value < lowest - 0.5 || *value >= highest + 0.5) return std::nullopt;
    return roundHalfUp(*value);
}

// Control characters (a NUL cuts the text where it is stored and shown) are in no real name or id.
bool printable(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would count as below
        // 0x20; the cast keeps accented names acceptable.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

}  // namespace

// Halves go up for negative numbers too: 2.5 gives 3 and -2.5 gives -2. The caller must keep x
// within the range of int.
int roundHalfUp(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}

std::string uploadBody(std::string_view detail) {
    std::string body;
    // The text around detail takes 223 bytes, so 256 spare bytes let the body be built in one
    // allocation.
    body.reserve(detail.size() + 256);
    body += kCrLf;
    body += "--";
    body += kBoundary;
    body += kCrLf;
    body += "Content-Disposition: form-data; name=\"AIRfile\"; filename=\"USER.TXT\"";
    body += kCrLf;
    body += "Content-Type: text/plain";
    body += kCrLf;
    // This second line end makes the blank line that separates the part's headers from its
    // content; without it detail would be read as headers.
    body += kCrLf;
    body += detail;
    body += kCrLf;
    body += "--";
    body += kBoundary;
    // The two hyphens after the boundary mark the end of the whole multipart body, not the start
    // of another part.
    body += "--";
    body += kCrLf;
    return body;
}

std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t comma = std::min(line.find(',', start), line.size());
        // Dropping an empty field moves the later ones down: "a,,b" gives "a" and "b", so b is
        // field 2. Positions used by parseProfile() count only the fields that hold text.
        if (comma > start) out.emplace_back(line.substr(start, comma - start));
        // After the last piece this is size + 1, which ends the loop; with no comma left, min()
        // has turned npos into the text's size.
        start = comma + 1;
    }
    return out;
}

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        // In "a\r\nb" the CR ends "a" and the LF then ends an empty piece, which is dropped, so a
        // CR LF pair counts as one break.
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::optional<CloudProfile> parseProfile(std::string_view reply, double kgToLbs) {
    const std::vector<std::string> f = fields(reply);
    // Fields counted from 1 as the service documents them.
    const auto field = [&f](std::size_t n) -> const std::string& { return f[n - 1]; };
    // field() does no bounds check, so the count must be tested before any access; the branches
    // below test again for fields 9 and 10.
    if (f.size() < 8) return std::nullopt;

    CloudProfile p;
    p.nickname = field(2);
    if (p.nickname.size() > kMaxNicknameBytes || !printable(p.nickname)) return std::nullopt;
    // Only the exact text "male" gives 1; any other value, "Male" included, gives 2.
    p.sex = field(6) == "male" ? 1 : 2;
    const std::optional<int> age = whole(decimal(field(4)), kAges.first, kAges.second);
    if (!age) return std::nullopt;
    p.age = *age;

    std::optional<int> height;
    // Whether field 8 reads as a number decides the layout: if it does, it is the weight and the
    // height is field 10; if not, the weight is a default chosen by sex and the height is field 9.
    if (const std::optional<double> pounds = decimal(field(8))) {
        if (f.size() < 10) return std::nullopt;
        const std::optional<int> weight = whole(pounds, kPounds.first, kPounds.second);
        if (!weight) return std::nullopt;
        p.imweight = *weight;
        height = whole(decimal(field(10)), kInches.first, kInches.second);
    } else {
        if (f.size() < 9) return std::nullopt;
        p.imweight = p.sex == 1 ? 154 : 110;
        height = whole(decimal(field(9)), kInches.first, kInches.second);
    }
    if (!height) return std::nullopt;
    p.imhigh = *height;
    // Metric values come from the already rounded imperial ones: 70 inches give 177.8, stored as
    // 178, and 154 pounds at the default factor give 69.85, stored as 70.
    p.mhigh = roundHalfUp(p.imhigh * 2.54);
    p.mweight = roundHalfUp(p.imweight / kgToLbs);
    return p;
}

std::optional<std::string> accountIdFromLoginReply(std::string_view reply) {
    // The first eight characters carry nothing for the app; an empty id would link nothing.
    if (reply == "fail" || reply.size() <= 8) return std::nullopt;
    std::string_view id = reply.substr(8);
    // The reply's own line end is no part of the id.
    if (id.ends_with("\r\n")) {
        // Just one line end is removed, so "12345678AB\r\n" gives "AB". Any other control
        // character left in the id makes printable() refuse it.
        id.remove_suffix(2);
    } else if (id.ends_with('\n')) {
        id.remove_suffix(1);
    }
    if (id.empty() || id.size() > kMaxAccountIdBytes || !printable(id)) return std::nullopt;
    return std::string(id);
}

}  // namespace cloud

namespace {

// Wipes a secret before its memory goes back to the allocator.
void wipe(std::string& s) {
    // The characters are overwritten before clear(), which by itself only resets the length and
    // can leave them in the buffer.
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

std::string encoded(const std::string& text) {
    // Text that urlEncode() cannot encode is sent as an empty value; the request still goes out.
    return tools::urlEncode(text).value_or("");
}

// An account id in a URL: RFC 3986's unreserved characters stand as they are, every other byte is
// escaped, so the service gets the id back whatever it holds.
std::string encodedId(std::string_view id) {
    return upload::escaped(id);
}

// Only a 2xx reply is the service's answer; an error page or a redirect that was not followed is not.
bool answered(const engine::HttpReply& reply) {
    // Integer division keeps just the class of the status: 204 gives 2 and passes, 302 gives 3 and
    // fails.
    return reply.ok && reply.status / 100 == 2;
}

}  // namespace

// State shared by both login steps. The callbacks hold it through a shared_ptr, so the password
// stays available for step 2 and is wiped by finish(), or by the destructor if no callback ever
// finishes.
struct Cloud::LoginExchange {
    std::string userName;
    std::string password;
    LoginDone done;

    ~LoginExchange() { wipe(password); }
    void finish(LoginOutcome outcome) {
        wipe(password);
        // The callback is moved out before it runs, so a second finish() finds done empty and the
        // caller is told at most once.
        if (done) std::exchange(done, {})(outcome);
    }
};

Cloud::Cloud(engine::Http& http, engine::Log& log, Database& db, const AppState& state)
    : http_(http), log_(log), db_(db), state_(state) {}

// The weak pointers held by pending completions expire when alive_ itself is destroyed, right
// after this body. Nothing else may keep a shared_ptr to it, or those completions would use a dead
// client.
Cloud::~Cloud() {
    *alive_ = false;
}

std::string Cloud::url(std::string_view endpoint, std::string_view query) const {
    std::string u = state_.site;
    u += endpoint;
    u += query;
    return u;
}

void Cloud::login(const std::string& userName, const std::string& password, LoginDone done) {
    auto exchange = std::make_shared<LoginExchange>();
    exchange->userName = userName;
    exchange->password = password;
    exchange->done = std::move(done);
    // This test comes before the password is put into any request. On refusal done runs inside
    // this call, before login() returns.
    if (!tools::safeForSecret(state_.site)) {
        log_.write("error: login needs an https service");
        exchange->finish({LoginResult::TransportFailure, {}, {}});
        return;
    }

    std::string query = "?lname=" + encoded(exchange->userName) + "&password=" + encoded(exchange->password);
    std::weak_ptr<bool> alive = alive_;
    const auto step1 = [this, alive, exchange](const engine::HttpReply& reply) {
        if (alive.expired()) return;
        if (!answered(reply)) {
            log_.write("error");
            exchange->finish({LoginResult::TransportFailure, {}, {}});
            return;
        }
        std::optional<std::string> accountId = cloud::accountIdFromLoginReply(reply.body);
        if (!accountId) {
            // A plain "fail" is the service's normal refusal and is not logged; both cases reach
            // the caller as Rejected.
            if (reply.body != "fail") log_.write("error: unreadable account id");
            exchange->finish({LoginResult::Rejected, {}, {}});
            return;
        }
        loginStep2(exchange, std::move(*accountId));
    };
    // The password goes nowhere the user did not send it: not even a redirect may take it elsewhere.
    http_.get(url("login.asp", query), {}, step1, engine::Redirects::SameOrigin);
    // url() has already copied the query into the address it returned, so clearing this string
    // does not alter the request.
    wipe(query);
}

void Cloud::loginStep2(std::shared_ptr<LoginExchange> exchange, std::string accountId) {
    const engine::Headers headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                                     {"Accept-Language", "utf-8"}};
    std::string body = "username=" + encoded(exchange->userName) + "&password=" + encoded(exchange->password);
    std::weak_ptr<bool> alive = alive_;
    // Built in its own statement because the callback below moves accountId away, and the order in
    // which call arguments are evaluated is not fixed.
    const std::string target = url("ovyuser.asp", "?id=" + encodedId(accountId));
    http_.post(
        target, headers, body,
        [this, alive, exchange, accountId = std::move(accountId)](const engine::HttpReply& reply) {
            if (alive.expired()) return;
            if (!answered(reply)) {
                log_.write("error");
                exchange->finish({LoginResult::TransportFailure, {}, {}});
                return;
            }
            // Handled before parsing, since parseProfile() would refuse an empty reply too and the
            // caller could not tell EmptyProfile from Rejected.
            if (reply.body.empty()) {
                exchange->finish({LoginResult::EmptyProfile, {}, {}});
                return;
            }
            const std::optional<CloudProfile> p = cloud::parseProfile(reply.body, state_.kgToLbs);
            if (!p) {
                log_.write("error: unreadable profile");
                exchange->finish({LoginResult::Rejected, {}, {}});
                return;
            }
            // The user is stored before finish(), so the caller's callback runs after the new user
            // has been added.
            db_.addNewUserFromOVY(p->nickname, p->age, p->sex, p->mhigh, p->mweight, p->imhigh, p->imweight,
                                  accountId);
            exchange->finish({LoginResult::Success, accountId, p});
        },
        engine::Redirects::SameOrigin);
    wipe(body);
}

void Cloud::uploadDetailLog(const std::string& accountId, const std::string& detail, UploadDone done) {
    // The boundary named here must be the one uploadBody() writes, or the receiver cannot find the
    // part.
    const engine::Headers headers = {
        {"Content-Type", "multipart/form-data; boundary=" + std::string(cloud::kBoundary)},
        {"Accept-Language", "utf-8"}};
    const std::string id = encodedId(accountId);
    std::weak_ptr<bool> alive = alive_;
    http_.post(
        url("server_upload.php", "?dest=" + id), headers, cloud::uploadBody(detail),
        [this, alive, id, done = std::move(done)](const engine::HttpReply& step1) mutable {
            if (alive.expired()) return;
            // An error status is a failure: a row marked uploaded is never sent again.
            if (!answered(step1)) {
                if (done) done(false);
                return;
            }
            http_.get(url("process.asp", "?id=" + id), {},
                      [alive, done = std::move(done)](const engine::HttpReply& step2) {
                          if (alive.expired()) return;
                          if (done) done(answered(step2));
                      });
        },
        engine::Redirects::SameOrigin);
}

void Cloud::fetchWorkoutCalendar(const std::string& accountId, CalendarDone done) {
    std::weak_ptr<bool> alive = alive_;
    http_.get(url("workout.asp", "?id=" + encodedId(accountId)), {},
              [alive, done = std::move(done)](const engine::HttpReply& reply) {
                  if (alive.expired() || !done) return;
                  if (answered(reply)) {
                      // A 2xx reply with an empty body arrives as an empty string, distinct from
                      // the absent value that means failure.
                      done(reply.body);
                  } else {
                      done(std::nullopt);
                  }
              });
}

void Cloud::uploadAfterWorkout(Alert alert, Lookup str, std::optional<std::int64_t> historyId) {
    const std::optional<User> user = db_.getCurrentUser();
    if (!user || user->ovyUserId.empty()) return;
    // The row is fixed now: a row stored while the upload runs must not be the one marked.
    if (!historyId) historyId = db_.newestHistoryId();
    if (!historyId) return;
    const std::optional<History> row = db_.getHistory(*historyId);
    // The row stores its owner as text, so the user's number is converted to compare. A row of
    // another user is skipped silently, with no alert.
    if (!row || row->isUploaded != 0 || row->currentUserId != engine::intText(user->id)) return;

    const std::int64_t id = *historyId;
    std::weak_ptr<bool> alive = alive_;
    uploadDetailLog(user->ovyUserId, row->detail,
                    [this, alive, id, alert = std::move(alert), str = std::move(str)](bool success) {
                        if (alive.expired()) return;
                        // A failed upload leaves isUploaded at 0, so a later call for the same row
                        // passes the check above and sends it again.
                        if (success) db_.markHistoryUploaded(id);
                        const char* key = success ? "uploadhistorysuccess" : "uploadhistoryfail";
                        std::optional<std::string> text = str ? str(key) : std::nullopt;
                        const auto title = str ? str("cloudName") : std::nullopt;
                        // With no translation, or no lookup at all, the alert shows the key itself
                        // as its text.
                        if (alert) alert(title.value_or("oVY"), text.value_or(key));
                    });
}
