#pragma once
// The stand-ins a headless run starts with --stand-ins: the cloud service, the map services and the
// two training platforms. On virtual time they answer in this process through InProcessHttp, without
// sockets; on real time they listen on 127.0.0.1 like trelvo-cloud and trelvo-maps. Either way the
// settings (`site`, `mapsBase`, `keyPlatformBase`, `oauthPlatformBase`) are pointed at them.

#include <memory>
#include <optional>
#include <string>

#include "cloud/CloudServer.h"
#include "config.h"
#include "maps/MapsServer.h"
#include "platforms/KeyPlatformServer.h"
#include "platforms/OAuthPlatformServer.h"
#include "standin/InProcessHttp.h"

class StandIns {
  public:
    // Their files go to dataDir ("": a fresh temporary folder, removed at the end).
    StandIns(std::string dataDir, const engine::Clock& clock, sim::CloudServer::LogFn log);
    ~StandIns();
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    // A reason when a stand-in cannot start.
    std::optional<std::string> serveInProcess(sim::InProcessHttp& http, AppConfig& config);
    std::optional<std::string> serveOnLoopback(AppConfig& config);

    static constexpr const char* kCloudBase = "http://127.0.0.1/stand-in/cloud/";
    static constexpr const char* kMapsBase = "http://127.0.0.1/stand-in/maps";
    static constexpr const char* kKeyPlatformBase = "http://127.0.0.1/stand-in/key-platform/";
    static constexpr const char* kOAuthPlatformBase = "http://127.0.0.1/stand-in/oauth-platform/";
    const sim::MapsService& maps() { return maps_.service(); }
    sim::KeyPlatformServer& keyPlatform() { return keyPlatform_; }
    sim::OAuthPlatformServer& oauthPlatform() { return oauthPlatform_; }

  private:
    std::string dir_;
    bool temporary_ = false;
    sim::CloudServer cloud_;
    sim::MapsServer maps_;
    sim::KeyPlatformServer keyPlatform_;
    sim::OAuthPlatformServer oauthPlatform_;
};
