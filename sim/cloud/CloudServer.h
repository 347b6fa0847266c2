#pragma once
// A local stand-in for the cloud fitness service on 127.0.0.1: the login, profile, upload and workout
// calendar requests the app makes, with accounts from DIR/accounts.json and uploads kept as files in
// DIR/uploads/<account>/USER-<n>.TXT. It is a test double, not the service.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Clock.h"
#include "standin/LoopbackServer.h"
#include "standin/StandIn.h"

namespace sim {

struct CloudAccount {
    std::string id;  // letters and digits only: it names the upload folder
    std::string username;
    std::string salt;  // PBKDF2-HMAC-SHA-256 of the password; the password itself is not kept
    std::uint32_t iterations = 4096;
    std::string passwordHash;
    std::string nickname;
    int age = 35;
    std::string sex = "male";
    std::optional<double> weightLb;  // absent: the profile leaves the weight out
    double heightIn = 67;

    static CloudAccount withPassword(std::string id, std::string username, std::string_view password);
    bool checkPassword(std::string_view password) const;
};

// The demo account a new data folder gets: user "demo", password "demo".
CloudAccount demoAccount();

class CloudServer {
  public:
    static constexpr std::size_t kMaxBodyBytes = 4 << 20;
    // Never receives passwords or query strings.
    using LogFn = std::function<void(std::string_view line)>;

    CloudServer(std::string dataDir, const engine::Clock& clock, LogFn log = {});
    ~CloudServer();
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;

    // Reads DIR/accounts.json, writing one with the demo account when it is missing. A reason on failure.
    std::optional<std::string> load();
    // Adds or replaces an account and writes accounts.json.
    std::optional<std::string> putAccount(const CloudAccount& account);
    const std::vector<CloudAccount>& accounts() const { return accounts_; }

    // Binds 127.0.0.1:port (0 picks a free port) and serves on threads of its own; the port, or absent.
    // The body limit is always kMaxBodyBytes; the other limits are the caller's (tests take short ones).
    std::optional<int> start(int port, LoopbackLimits limits = {});
    void stop();
    // One request handed over in this process (no socket), answered as the server answers it.
    StandInReply handle(const StandInRequest& request);

    // The workout calendar of an account, as the service sends it.
    std::string calendarText() const;
    std::string uploadFolder(std::string_view accountId) const;

  private:
    using Handler = StandInReply (CloudServer::*)(const StandInRequest&);
    struct Route {
        const char* method;
        const char* path;
        Handler handler;
    };
    static const Route kRoutes[];
    const CloudAccount* account(std::string_view id) const;
    StandInReply onLogin(const StandInRequest& req);
    StandInReply onProfile(const StandInRequest& req);
    StandInReply onUpload(const StandInRequest& req);
    StandInReply onProcess(const StandInRequest& req);
    StandInReply onCalendar(const StandInRequest& req);
    std::optional<std::string> saveAccounts() const;
    void log(std::string_view line) const;

    std::string dataDir_;
    const engine::Clock& clock_;
    LogFn log_;
    std::vector<CloudAccount> accounts_;
    LoopbackServer server_;
    std::mutex uploadMutex_;  // the server's threads number the files of one account in turn
};

// Decodes a form-encoded value: "+" is a space, "%XX" a byte.
std::string formDecode(std::string_view text);
// The decoded name=value pairs of a query or a form body; the first of each name wins.
std::optional<std::string> formValue(std::string_view form, std::string_view name);

}  // namespace sim
