#include "cloud/CloudServer.h"

#include <httplib.h>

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

bool validId(std::string_view id) {
    return !id.empty() && id.size() <= 32 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c));
    });
}

// The query of a request target, raw.
std::string_view queryOf(const httplib::Request& req) {
    const std::string_view target = req.target;
    const std::size_t q = target.find('?');
    return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

// Runs inside the app's process too (in-process stand-in), where the locale may write a comma.
std::string text(double n) { return engine::numText(n); }

// A field of the reply line must not carry the separator.
std::string noCommas(std::string s) {
    std::replace(s.begin(), s.end(), ',', ' ');
    return s;
}

void reply(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "text/plain; charset=utf-8");
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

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

std::optional<std::string> formValue(std::string_view form, std::string_view name) {
    std::size_t start = 0;
    while (start <= form.size()) {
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

CloudAccount CloudAccount::withPassword(std::string id, std::string username, std::string_view password) {
    CloudAccount a;
    a.id = std::move(id);
    a.username = std::move(username);
    a.nickname = a.username;
    a.salt = newSaltHex();
    a.passwordHash = pbkdf2Sha256Hex(password, a.salt, a.iterations);
    return a;
}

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

CloudServer::~CloudServer() {
    stop();
}

void CloudServer::log(std::string_view line) const {
    if (log_) log_(line);
}

std::string CloudServer::uploadFolder(std::string_view accountId) const {
    return (fs::path(dataDir_) / "uploads" / std::string(accountId)).string();
}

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
        const auto text = [&](const char* key, std::string& out) {
            if (!a.contains(key)) return;
            if (!a[key].is_string()) {
                if (why.empty()) why = "\"" + std::string(key) + "\" must be a text";
                return;
            }
            out = a[key].get<std::string>();
        };
        const auto number = [&](const char* key, double lo, double hi, bool whole) -> std::optional<double> {
            if (!a.contains(key) || (key == std::string("weightLb") && a[key].is_null())) return std::nullopt;
            const json& v = a[key];
            const bool ok = whole ? v.is_number_integer() : v.is_number();
            const double d = ok ? v.get<double>() : 0;
            if (!ok || !(d >= lo && d <= hi)) {
                if (why.empty())
                    why = "\"" + std::string(key) + "\" must be a " + (whole ? "whole " : "") + "number from " +
                          std::to_string(static_cast<long long>(lo)) + " to " +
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
        acc.nickname = acc.username;
        text("nickname", acc.nickname);
        text("sex", acc.sex);
        // A hash of a million rounds already takes a while; more would hold a worker for good.
        const auto iterations = number("iterations", 1, 1'000'000, true);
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
        j["weightLb"] = a.weightLb ? json(*a.weightLb) : json(nullptr);
        list.push_back(std::move(j));
    }
    const fs::path file = fs::path(dataDir_) / "accounts.json";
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

const CloudAccount* CloudServer::account(std::string_view id) const {
    for (const CloudAccount& a : accounts_)
        if (a.id == id) return &a;
    return nullptr;
}

std::optional<int> CloudServer::start(int port) {
    httplib::Server& server = server_.reset();
    server.set_keep_alive_timeout(0);
    // A detail log is a few hundred kilobytes at most; a bigger body is refused before it is read.
    server.set_payload_max_length(kMaxBodyBytes);
    // Each wait for a line of the request is short, so a client that trickles holds a worker briefly.
    server.set_read_timeout(1, 0);
    // More workers than a handful of slow clients can hold.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // Every connection ends with its reply, and says so: a client must not send its next request
    // on a connection this server is about to close.
    server.set_post_routing_handler(
        [](const httplib::Request&, httplib::Response& res) { res.set_header("Connection", "close"); });
    routes(server);
    return server_.listen(port);
}

void CloudServer::stop() { server_.stop(); }

const CloudServer::Route CloudServer::kRoutes[] = {
    {"GET", "/login.asp", &CloudServer::onLogin},           {"POST", "/ovyuser.asp", &CloudServer::onProfile},
    {"POST", "/server_upload.php", &CloudServer::onUpload}, {"GET", "/process.asp", &CloudServer::onProcess},
    {"GET", "/workout.asp", &CloudServer::onCalendar},
};

void CloudServer::routes(httplib::Server& server) {
    for (const Route& r : kRoutes) {
        auto handler = [this, fn = r.handler](const httplib::Request& req, httplib::Response& res) {
            (this->*fn)(req, res);
        };
        if (std::string_view(r.method) == "GET") {
            server.Get(r.path, handler);
        } else {
            server.Post(r.path, handler);
        }
    }
}

StandInReply CloudServer::handle(const StandInRequest& request) {
    const std::string path = request.path();
    for (const Route& r : kRoutes) {
        if (request.method != r.method || path != r.path) continue;
        // The request as the socket server would have parsed it, so both ways share every handler.
        httplib::Request req;
        req.method = request.method;
        req.target = request.target;
        req.path = path;
        req.body = request.body;
        for (const auto& [name, value] : request.headers) req.headers.emplace(name, value);
        for (auto& [name, part] : multipartParts(request.header("Content-Type"), request.body))
            req.files.emplace(name, httplib::MultipartFormData{name, part.content, part.filename, "text/plain"});
        if (!req.files.empty()) req.body.clear();  // as httplib leaves a multipart request
        httplib::Response res;
        (this->*r.handler)(req, res);
        return {res.status, res.body, res.get_header_value("Content-Type")};
    }
    return {404, "", "text/plain"};
}

void CloudServer::onLogin(const httplib::Request& req, httplib::Response& res) {
    const std::string_view query = queryOf(req);
    const std::optional<std::string> name = formValue(query, "lname");
    const std::optional<std::string> password = formValue(query, "password");
    for (const CloudAccount& a : accounts_) {
        if (name && password && a.username == *name && a.checkPassword(*password)) {
            log("login accepted for account " + a.id);
            // Eight characters the app skips, then the account id.
            reply(res, 200, "success:" + a.id);
            return;
        }
    }
    log("login refused");
    reply(res, 200, "fail");
}

void CloudServer::onProfile(const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::string> id = formValue(queryOf(req), "id");
    const std::optional<std::string> name = formValue(req.body, "username");
    const std::optional<std::string> password = formValue(req.body, "password");
    const CloudAccount* a = id ? account(*id) : nullptr;
    if (!a || !name || !password || a->username != *name || !a->checkPassword(*password)) {
        log("profile refused");
        reply(res, 200, "");
        return;
    }
    const std::string nickname = noCommas(a->nickname.empty() ? a->username : a->nickname);
    const std::string weight = a->weightLb ? text(*a->weightLb) : "";
    reply(res, 200,
          a->id + "," + nickname + ",age," + std::to_string(a->age) + ",sex," + noCommas(a->sex) +
              ",weight," + weight + ",height," + text(a->heightIn));
    log("profile sent for account " + a->id);
}

void CloudServer::onUpload(const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::string> id = formValue(queryOf(req), "dest");
    if (!id || !account(*id)) {
        reply(res, 404, "unknown account");
        return;
    }
    const auto file = req.files.find(std::string(kUploadField));
    if (file == req.files.end() || file->second.filename != kUploadFile) {
        reply(res, 400, "no USER.TXT in field AIRfile");
        return;
    }
    std::lock_guard lock(uploadMutex_);
    const fs::path folder = uploadFolder(*id);
    std::error_code ec;
    fs::create_directories(folder, ec);
    int n = 1;
    while (fs::exists(folder / ("USER-" + std::to_string(n) + ".TXT"))) ++n;
    const fs::path path = folder / ("USER-" + std::to_string(n) + ".TXT");
    std::ofstream out(path, std::ios::binary);
    out << file->second.content;
    if (!out) {
        reply(res, 500, "cannot store the upload");
        return;
    }
    log("stored " + path.string());
    reply(res, 200, "OK");
}

void CloudServer::onProcess(const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::string> id = formValue(queryOf(req), "id");
    if (!id || !account(*id)) {
        reply(res, 404, "unknown account");
        return;
    }
    reply(res, 200, "OK");
}

void CloudServer::onCalendar(const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::string> id = formValue(queryOf(req), "id");
    if (!id || !account(*id)) {
        reply(res, 404, "");
        return;
    }
    reply(res, 200, calendarText());
}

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
        const engine::CivilTime d = engine::civilFromEpoch(t, clock_.utcOffsetSeconds(t));
        out += std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.year) + "," +
               p.name + "," + std::to_string(p.minutes) + "\r\n";
    }
    return out;
}

}  // namespace sim
