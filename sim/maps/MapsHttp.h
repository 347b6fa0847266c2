#pragma once
// The map stand-in in-process: an engine::Http that answers requests under one base address from a
// MapsService on the caller's loop, so a ride on virtual time needs no network. Other addresses fail.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "engine/Http.h"
#include "engine/Loop.h"
#include "maps/MapsService.h"

namespace sim {

class MapsHttp final : public engine::Http {
  public:
    // Replies arrive latencyMs after the request.
    MapsHttp(engine::Loop& loop, MapsService& service, std::string base, std::int64_t latencyMs = 0);

    engine::HttpId get(const std::string& url, const engine::Headers& headers, engine::HttpDone done) override;
    engine::HttpId post(const std::string& url, const engine::Headers& headers, const std::string& body,
                        engine::HttpDone done) override;
    engine::HttpId download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                            engine::HttpDone done) override;
    void cancel(engine::HttpId id) override { cancelled_->insert(id); }

  private:
    engine::HttpId answer(const std::string& url, std::string path, engine::HttpDone done);

    engine::Loop& loop_;
    MapsService& service_;
    std::string base_;
    std::int64_t latencyMs_;
    engine::HttpId next_ = 1;
    std::shared_ptr<std::set<engine::HttpId>> cancelled_ = std::make_shared<std::set<engine::HttpId>>();
};

}  // namespace sim
