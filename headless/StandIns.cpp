#include "StandIns.h"

#include <stdlib.h>

#include <filesystem>

#include "engine/NumberText.h"

namespace fs = std::filesystem;

namespace {

std::string folderFor(const std::string& dataDir, bool& temporary) {
    if (!dataDir.empty()) return (fs::path(dataDir) / "stand-ins").string();
    // mkdtemp replaces the six X in place, hence the writable data(). When it fails the name comes
    // back empty, which both serve methods report.
    std::string pattern = (fs::temp_directory_path() / "trelvo-stand-ins-XXXXXX").string();
    temporary = mkdtemp(pattern.data()) != nullptr;
    return temporary ? pattern : std::string();
}

}  // namespace

StandIns::StandIns(std::string dataDir, const engine::Clock& clock, sim::CloudServer::LogFn log)
    : dir_(folderFor(dataDir, temporary_)),
      cloud_((fs::path(dir_) / "cloud").string(), clock, std::move(log)),
      oauthPlatform_(clock) {}

StandIns::~StandIns() {
    cloud_.stop();
    maps_.stop();
    keyPlatform_.stop();
    oauthPlatform_.stop();
    std::error_code ec;
    if (temporary_) fs::remove_all(dir_, ec);
}

std::optional<std::string> StandIns::serveInProcess(sim::InProcessHttp& http, AppConfig& config) {
    if (dir_.empty()) return "no folder for the stand-ins' files";
    if (auto problem = cloud_.load()) return problem;
    // The handlers capture this, so the object must outlive the requests sent through http.
    http.add(kCloudBase, [this](const sim::StandInRequest& r) { return cloud_.handle(r); });
    config.site = kCloudBase;
    http.add(kMapsBase, [this](const sim::StandInRequest& r) {
        const sim::MapsReply reply = maps_.service().handle(r.target);
        return sim::StandInReply{reply.status, reply.body, reply.contentType};
    });
    config.mapsBase = kMapsBase;
    http.add(kKeyPlatformBase, [this](const sim::StandInRequest& r) { return keyPlatform_.handle(r); });
    config.keyPlatformBase = kKeyPlatformBase;
    http.add(kOAuthPlatformBase, [this](const sim::StandInRequest& r) { return oauthPlatform_.handle(r); });
    config.oauthPlatformBase = kOAuthPlatformBase;
    return std::nullopt;
}

std::optional<std::string> StandIns::serveOnLoopback(AppConfig& config) {
    if (dir_.empty()) return "no folder for the stand-ins' files";
    if (auto problem = cloud_.load()) return problem;
    // Port 0 lets the system choose: if it gives 40123, site ends in ":40123/". The map base takes
    // no closing slash. A later failure leaves config partly rewritten, so the caller must not go
    // on with it.
    const auto port = cloud_.start(0);
    if (!port) return "the cloud stand-in cannot listen on 127.0.0.1";
    config.site = "http://127.0.0.1:" + engine::intText(*port) + "/";
    const auto mapsPort = maps_.start(0);
    if (!mapsPort) return "the map stand-in cannot listen on 127.0.0.1";
    config.mapsBase = "http://127.0.0.1:" + engine::intText(*mapsPort);
    const auto keyPort = keyPlatform_.start(0);
    const auto oauthPort = oauthPlatform_.start(0);
    if (!keyPort || !oauthPort) return "the training platforms' stand-ins cannot listen on 127.0.0.1";
    config.keyPlatformBase = "http://127.0.0.1:" + engine::intText(*keyPort) + "/";
    config.oauthPlatformBase = "http://127.0.0.1:" + engine::intText(*oauthPort) + "/";
    return std::nullopt;
}
