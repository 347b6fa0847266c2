#pragma once
// The stand-ins a headless run starts with --stand-ins: the cloud service and the map services. On virtual time they answer in this process through
// InProcessHttp, without sockets; on real time they listen on 127.0.0.1 like trelvo-cloud. Either
// way the settings are pointed at them.

#include <memory>
#include <optional>
#include <string>

#include "cloud/CloudServer.h"
#include "maps/MapsServer.h"
#include "config.h"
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
    // Map requests come here only while no mapKey is configured.
    static constexpr const char* kMapsBase = "http://127.0.0.1/stand-in/maps";
    const sim::MapsService& maps() { return mapsServer_.service(); }

  private:
    std::string dir_;
    bool temporary_ = false;
    sim::CloudServer cloud_;
    sim::MapsServer mapsServer_;
};
