#pragma once
// A stand-in for the key platform: athletes with personal API keys, and the activities made of the FIT
// files uploaded to them (a file it has already is answered 409 with the activity it made of it).
// In process or on 127.0.0.1. A test double, not the platform.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "standin/LoopbackServer.h"
#include "standin/StandIn.h"

namespace sim {

class KeyPlatformServer {
  public:
    // The demo athlete a stand-in starts with.
    static constexpr const char* kDemoAthlete = "i42";
    static constexpr const char* kDemoKey = "demo-key-0123456789";
    static constexpr std::size_t kMaxBodyBytes = 8 << 20;

    struct Activity {
        std::string id;
        std::string athlete;
        std::string fileName;
        std::size_t records = 0;  // record messages in the file
        std::string digest;       // of the file's bytes
    };

    KeyPlatformServer();
    ~KeyPlatformServer();
    void addAthlete(const std::string& id, const std::string& key);
    std::vector<Activity> activities() const;
    // The upload after this one is refused with these words (422).
    void refuseNext(std::string words);

    std::optional<int> start(int port, LoopbackLimits limits = {});
    void stop();
    StandInReply handle(const StandInRequest& request);

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> keys_;  // athlete -> key
    std::vector<Activity> activities_;
    std::string refuseNext_;
    LoopbackServer server_;
};

}  // namespace sim
