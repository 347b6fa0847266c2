/*
 * Answers the app's cloud requests from a list of accounts kept in memory and mirrored in
 * accounts.json. load() fills that list, or creates it with the demo account, and belongs before
 * start(), since an empty list refuses every login. Requests from the socket and those handed over
 * in process both enter at handle(), which picks a handler from kRoutes; the handlers read their
 * fields with formValue() and look up the account before answering. Only an upload writes to disk,
 * under a mutex, because requests arrive on the server's threads.
 */
#include "cloud/CloudServer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cloud/PasswordHash.h"
#include "engine/NumberText.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace sim {
namespace {

constexpr std::string_view kUploadField = "AIRfile";
constexpr std::string_view kUploadFile = "USER.TXT";

// The id becomes a folder name under uploads, so separators and dots must not get in. The cast is
// needed because isalnum() is undefined for negative char values.
bool validId(std::string_view id) {
    return !id.empty() && id.size() <= 32 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c));
    });
}

// Runs inside the app's process too (in-process stand-in), where the locale may write a comma.
std::string text(double n) {
    return engine::numText(n);
}

// A field of the reply line must not carry the separator.
std::string noCommas(std::string s) {
    std::replace(s.begin(), s.end(), ',', ' ');
    return s;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives nullopt, while an
// empty one gives an empty string, which load() then rejects as not being JSON.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

// Malformed escapes are kept as they stand instead of failing: "%4" and "%zz" come out unchanged.
// "a%2Bb+c" becomes "a+b c", as 2 * 16 + 11 is 43, the code of "+". Decoded bytes are not scanned
// again, so an encoded plus does not turn into a space.
std::string formDecode(std::string_view s) {
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits at "&" and "=" before decoding, so an encoded separator stays part of its value. In
// "a=1&b" the name "b" is found with an empty value, because the pair has no "="; a name that does
// not occur gives nullopt. Callers rely on that difference.
std::optional<std::string> formValue(std::string_view form, std::string_view name) {
    std::size_t start = 0;
    while (start <= form.size()) {
        // Without a further "&" find() gives npos, which min() turns into the end of the form. The
        // last pair then moves start one past the size, and the loop ends.
        const std::size_t amp = std::min(form.find('&', start), form.size());
        const std::string_view pair = form.substr(start, amp - start);
        const std::size_t eq = pair.find('=');
        const std::string_view key = pair.substr(0, eq);
        if (formDecode(key) == name) {
            return eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1));
        }
        start = amp + 1;
    }
    return std::nullopt;
}

// The hash uses the salt and round count stored beside it, so the three belong together: changing
// one alone makes checkPassword() fail. The nickname is copied from a.username because the
// parameter has been moved from by then.
CloudAccount CloudAccount::withPassword(std::string id, std::string username, std::string_view password) {
    CloudAccount a;
    a.id = std::move(id);
    a.username = std::move(username);
    a.nickname = a.username;
    a.salt = newSaltHex();
    a.passwordHash = pbkdf2Sha256Hex(password, a.salt, a.iterations);
    return a;
}

// Hashes with the account's own round count, not the default, so accounts with differing counts
// can stand in one file.
bool CloudAccount::checkPassword(std::string_view password) const {
    return sameText(pbkdf2Sha256Hex(password, salt, iterations), passwordHash);
}

CloudAccount demoAccount() {
    CloudAccount a = CloudAccount::withPassword("10001", "demo", "demo");
    a.nickname = "Demo Runner";
    a.age = 35;
    a.sex = "male";
    a.weightLb = 154;
    a.heightIn = 67;
    return a;
}

CloudServer::CloudServer(std::string dataDir, const engine::Clock& clock, LogFn log)
    : dataDir_(std::move(dataDir)), clock_(clock), log_(std::move(log)) {}

// The handlers run on the server's threads and use this object. uploadMutex_ is declared after
// server_ and so is destroyed before it; stopping here happens while every member still exists.
CloudServer::~CloudServer() {
    stop();
}

// Logging is optional: calling an empty std::function would throw.
void CloudServer::log(std::string_view line) const {
    if (log_) log_(line);
}

std::string CloudServer::uploadFolder(std::string_view accountId) const {
    return (fs::path(dataDir_) / "uploads" / std::string(accountId)).string();
}

// Returns nullopt on success and a message on failure. Entries are collected in a separate list
// that replaces accounts_ only once all have passed, so one bad entry leaves the accounts in
// memory as they were.
std::optional<std::string> CloudServer::load() {
    std::error_code ec;
    fs::create_directories(dataDir_, ec);
    if (ec) return "cannot create " + dataDir_ + ": " + ec.message();
    const fs::path file = fs::path(dataDir_) / "accounts.json";
    if (!fs::exists(file)) {
        accounts_ = {demoAccount()};
        return saveAccounts();
    }
    const std::optional<std::string> content = readFile(file);
    if (!content) return "cannot read " + file.string();
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next
    // check turns into a message.
    const json doc = json::parse(*content, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("accounts") || !doc["accounts"].is_array())
        return file.string() + " is not an accounts file";
    std::vector<CloudAccount> loaded;
    int index = 0;
    for (const json& a : doc["accounts"]) {
        ++index;
        const std::string where = file.string() + ": account " + std::to_string(index);
        if (!a.is_object()) return where + " is not an object";
        // Every field is checked for its kind before it is read: a wrong one is a message, not an abort.
        std::string why;
        // A missing key leaves out untouched, so defaults survive. Only the first problem of an
        // account is kept in why.
        const auto text = [&](const char* key, std::string& out) {
            if (!a.contains(key)) return;
            if (!a[key].is_string()) {
                if (why.empty()) why = "\"" + std::string(key) + "\" must be a text";
                return;
            }
            out = a[key].get<std::string>();
        };
        // Returns nullopt both for a missing key and for a bad value; only the bad one also sets
        // why. An age of 200 gives the message that "age" must be a whole number from 1 to 150. A
        // null weight counts as missing, because saveAccounts() writes an absent weight that way.
        const auto number = [&](const char* key, double lo, double hi, bool whole) -> std::optional<double> {
            if (!a.contains(key) || (key == std::string("weightLb") && a[key].is_null())) return std::nullopt;
            const json& v = a[key];
            const bool ok = whole ? v.is_number_integer() : v.is_number();
            const double d = ok ? v.get<double>() : 0;
            if (!ok || !(d >= lo && d <= hi)) {
                if (why.empty())
                    why = "\"" + std::string(key) + "\" must be a " + (whole ? "whole " : "") +
                          "number from " + std::to_string(static_cast<long long>(lo)) + " to " +
                          std::to_string(static_cast<long long>(hi));
                return std::nullopt;
            }
            return d;
        };
        CloudAccount acc;
        text("id", acc.id);
        text("username", acc.username);
        text("salt", acc.salt);
        text("passwordHash", acc.passwordHash);
        // Set before the nickname is read, so an account without one goes by its username.
        acc.nickname = acc.username;
        text("nickname", acc.nickname);
        text("sex", acc.sex);
        // A hash of a million rounds already takes a while; more would hold a worker for good.
        const auto iterations = number("iterations", 1, 1'000'000, true);
        // The 0 is never used for hashing: an account without a round count is turned away below.
        acc.iterations = iterations ? static_cast<std::uint32_t>(*iterations) : 0;
        if (const auto age = number("age", 1, 150, true)) acc.age = static_cast<int>(*age);
        acc.weightLb = number("weightLb", 1, 2000, false);
        if (const auto height = number("heightIn", 1, 120, false)) acc.heightIn = *height;
        if (!why.empty()) return where + ": " + why;
        if (!validId(acc.id) || acc.username.empty() || acc.passwordHash.empty() || !iterations)
            return file.string() + ": account \"" + acc.id +
                   "\" needs an id of letters and digits, a username, "
                   "a password hash and its iterations";
        loaded.push_back(std::move(acc));
    }
    accounts_ = std::move(loaded);
    return std::nullopt;
}

// A match on either the id or the username replaces that whole entry, so an account can be given a
// new id or a new name by putting it again. The list in memory changes first; a returned message
// then means that only the writing failed.
std::optional<std::string> CloudServer::putAccount(const CloudAccount& account) {
    if (!validId(account.id)) return "an account id is letters and digits";
    const auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const CloudAccount& a) {
        return a.id == account.id || a.username == account.username;
    });
    if (it != accounts_.end()) {
        *it = account;
    } else {
        accounts_.push_back(account);
    }
    return saveAccounts();
}

std::optional<std::string> CloudServer::saveAccounts() const {
    json list = json::array();
    for (const CloudAccount& a : accounts_) {
        json j = {{"id", a.id},
                  {"username", a.username},
                  {"salt", a.salt},
                  {"iterations", a.iterations},
                  {"passwordHash", a.passwordHash},
                  {"nickname", a.nickname},
                  {"age", a.age},
                  {"sex", a.sex},
                  {"heightIn", a.heightIn}};
        // Written as null rather than left out, which load() accepts for this key alone.
        j["weightLb"] = a.weightLb ? json(*a.weightLb) : json(nullptr);
        list.push_back(std::move(j));
    }
    const fs::path file = fs::path(dataDir_) / "accounts.json";
    // The text goes to a second file first and the rename then puts it in place as a whole, so a
    // failed write does not leave accounts.json cut short. The inner block closes the stream
    // before the rename.
    const fs::path temp = file.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << json{{"accounts", list}}.dump(2) << "\n";
        if (!out) return "cannot write " + temp.string();
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) return "cannot write " + file.string() + ": " + ec.message();
    return std::nullopt;
}

// The pointer leads into accounts_, so it holds only until load() or putAccount() changes the
// list.
const CloudAccount* CloudServer::account(std::string_view id) const {
    for (const CloudAccount& a : accounts_)
        if (a.id == id) return &a;
    return nullptr;
}

// Overwrites whatever body limit the caller passed; the other limits go through as given. The
// callback holds this object's address, so the server must be stopped before the object goes away.
std::optional<int> CloudServer::start(int port, LoopbackLimits limits) {
    // A detail log is a few hundred kilobytes at most; a bigger body is refused before it is read.
    limits.maxBodyBytes = kMaxBodyBytes;
    return server_.listen(
        port, [this](const StandInRequest& request) { return handle(request); }, limits);
}

void CloudServer::stop() {
    server_.stop();
}

// The method has to match as well as the path: a GET for the upload path falls through to the 404
// in handle().
const CloudServer::Route CloudServer::kRoutes[] = {
    {"GET", "/login.asp", &CloudServer::onLogin},           {"POST", "/ovyuser.asp", &CloudServer::onProfile},
    {"POST", "/server_upload.php", &CloudServer::onUpload}, {"GET", "/process.asp", &CloudServer::onProcess},
    {"GET", "/workout.asp", &CloudServer::onCalendar},
};

// The path is compared exactly and with regard to case; the query is left to the handlers.
StandInReply CloudServer::handle(const StandInRequest& request) {
    const std::string path = request.path();
    for (const Route& r : kRoutes)
        if (request.method == r.method && path == r.path) return (this->*r.handler)(request);
    return {404, ""};
}

// A refusal is also a 200, so the outcome is told by the body alone. A missing field, an unknown
// name and a wrong password all give the same "fail". The name is compared before the password, so
// the slow hash runs only for a matching account.
StandInReply CloudServer::onLogin(const StandInRequest& req) {
    const std::string_view query = req.query();
    const std::optional<std::string> name = formValue(query, "lname");
    const std::optional<std::string> password = formValue(query, "password");
    for (const CloudAccount& a : accounts_) {
        if (name && password && a.username == *name && a.checkPassword(*password)) {
            log("login accepted for account " + a.id);
            // Eight characters the app skips, then the account id.
            return {200, "success:" + a.id};
        }
    }
    log("login refused");
    return {200, "fail"};
}

// The id comes from the query but the name and password from the body, and all three must belong
// to the same account. A refusal is a 200 with an empty body.
StandInReply CloudServer::onProfile(const StandInRequest& req) {
    const std::optional<std::string> id = formValue(req.query(), "id");
    const std::optional<std::string> name = formValue(req.body, "username");
    const std::optional<std::string> password = formValue(req.body, "password");
    const CloudAccount* a = id ? account(*id) : nullptr;
    if (!a || !name || !password || a->username != *name || !a->checkPassword(*password)) {
        log("profile refused");
        return {200, ""};
    }
    const std::string nickname = noCommas(a->nickname.empty() ? a->username : a->nickname);
    // An absent weight leaves its place empty, as in ",weight,,height,", so the fields after it
    // keep their positions.
    const std::string weight = a->weightLb ? text(*a->weightLb) : "";
    log("profile sent for account " + a->id);
    return {200, a->id + "," + nickname + ",age," + std::to_string(a->age) + ",sex," + noCommas(a->sex) +
                     ",weight," + weight + ",height," + text(a->heightIn)};
}

// The account is looked up before its id is used in a path, so uploads go only into folders of
// known ids, which load() and putAccount() have checked with validId().
StandInReply CloudServer::onUpload(const StandInRequest& req) {
    const std::optional<std::string> id = formValue(req.query(), "dest");
    if (!id || !account(*id)) return {404, "unknown account"};
    const auto parts = multipartParts(req.header("Content-Type"), req.body);
    const auto file = parts.find(std::string(kUploadField));
    if (file == parts.end() || file->second.filename != kUploadFile)
        return {400, "no USER.TXT in field AIRfile"};
    // Held from the search for a free number until the file is written; otherwise two uploads at
    // once could pick the same name.
    std::lock_guard lock(uploadMutex_);
    const fs::path folder = uploadFolder(*id);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Takes the lowest free number, so a gap is filled: with USER-1.TXT and USER-3.TXT present,
    // the next upload becomes USER-2.TXT.
    int n = 1;
    while (fs::exists(folder / ("USER-" + std::to_string(n) + ".TXT"))) ++n;
    const fs::path path = folder / ("USER-" + std::to_string(n) + ".TXT");
    std::ofstream out(path, std::ios::binary);
    out << file->second.content;
    if (!out) return {500, "cannot store the upload"};
    log("stored " + path.string());
    return {200, "OK"};
}

// Only confirms that the account exists; nothing is done with the stored uploads.
StandInReply CloudServer::onProcess(const StandInRequest& req) {
    const std::optional<std::string> id = formValue(req.query(), "id");
    if (!id || !account(*id)) return {404, "unknown account"};
    return {200, "OK"};
}

// The id decides only between an answer and a 404: every known account gets the same calendar.
StandInReply CloudServer::onCalendar(const StandInRequest& req) {
    const std::optional<std::string> id = formValue(req.query(), "id");
    if (!id || !account(*id)) return {404, ""};
    return {200, calendarText()};
}

// Builds one line per entry as month/day/year,name,minutes, without leading zeros and ending in CR
// LF. The dates follow the clock passed to the constructor, so a fixed clock gives a fixed text.
// Day 0 stands twice in the plan and gives two lines with the same date.
std::string CloudServer::calendarText() const {
    // Days around today, a little wider than the app's window, with one name the app does not know.
    struct Planned {
        int day;
        const char* name;
        int minutes;
    };
    static constexpr Planned plan[] = {
        {-3, "Uphill Climb", 25},
        {-2, "Walk", 30},
        {-1, "Short Interval", 20},
        {0, "Walk", 30},
        {0, "Long Slow Distance- 2", 40},
        {1, "Fartlek/ Speed Play", 25},
        {2, "Yoga Flow", 45},
        {3, "Sprint Intervals", 15},
        {4, "Cardio Run", 35},
        {5, "Pyramid Climb", 30},
    };
    const std::int64_t now = clock_.epochSeconds();
    std::string out;
    for (const Planned& p : plan) {
        const std::int64_t t = now + std::int64_t{p.day} * 86400;
        // The offset is asked for at each entry's own time, as a change of summer time may fall
        // between today and that day.
        const engine::CivilTime d = engine::civilFromEpoch(t, clock_.utcOffsetSeconds(t));
        out += std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.year) + "," +
               p.name + "," + std::to_string(p.minutes) + "\r\n";
    }
    return out;
}

}  // namespace sim
