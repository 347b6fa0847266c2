#pragma once
// A stand-in for the OAuth platform: the authorisation code grant with PKCE (S256 only), tokens that
// expire by the clock it is given and can be refreshed (the refresh token changes each time), and
// uploads that stay "processing" for a number of polls before they are ready, or are refused. Its
// authorisation page approves at once (or refuses, when told to) and redirects to the app. A test
// double, not the platform.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "standin/LoopbackServer.h"
#include "standin/StandIn.h"

namespace sim {

class OAuthPlatformServer {
  public:
    static constexpr const char* kClientId = "trelvo";
    static constexpr std::size_t kMaxBodyBytes = 8 << 20;

    struct Upload {
        std::string id;
        std::string name;
        std::string trainer;
        std::string sportType;
        std::string externalId;
        std::size_t records = 0;
        int pollsLeft = 0;
        std::string error;       // refused
        std::string activityId;  // ready
    };

    explicit OAuthPlatformServer(const engine::Clock& clock);
    ~OAuthPlatformServer();

    // What the next sign-in and uploads meet.
    void setTokenLifetime(std::int64_t seconds);
    void setProcessingPolls(int polls);  // polls an upload stays "processing"; 0: ready at once
    void denyNextSignIn();
    void refuseNextUpload(std::string words);
    // Every access token handed out so far stops working before its time (refresh tokens still do).
    void revokeAccessTokens();
    // Every token stops working: the user must sign in again.
    void revokeAll();

    std::vector<Upload> uploads() const;
    int refreshes() const;

    std::optional<int> start(int port, LoopbackLimits limits = {});
    void stop();
    StandInReply handle(const StandInRequest& request);

  private:
    struct Grant {
        std::string challenge;
        std::string redirectUri;
    };
    StandInReply authorize(const StandInRequest& request);
    StandInReply token(const StandInRequest& request);
    StandInReply postUpload(const StandInRequest& request);
    StandInReply getUpload(const std::string& id);
    StandInReply issue();
    bool authorised(const StandInRequest& request) const;
    std::string fresh(const char* prefix);

    const engine::Clock& clock_;
    mutable std::mutex mutex_;
    std::int64_t lifetime_ = 3600;
    int processingPolls_ = 1;
    bool denyNext_ = false;
    std::string refuseNext_;
    std::uint64_t counter_ = 0;
    int refreshes_ = 0;
    std::map<std::string, Grant> codes_;
    std::map<std::string, std::int64_t> access_;  // token -> expiry
    std::map<std::string, bool> refresh_;         // token -> still good
    std::vector<Upload> uploads_;
    LoopbackServer server_;
};

}  // namespace sim
