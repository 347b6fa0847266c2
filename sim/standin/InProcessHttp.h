#pragma once
// engine::Http without sockets: each request goes to the handler of the stand-in registered for the
// start of its URL, and completes on the loop a fixed time later. On a virtual loop a scripted login,
// upload or route ride then runs deterministically in moments. A URL that no stand-in serves fails
// as a host that cannot be reached would.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Http.h"
#include "engine/Loop.h"
#include "standin/StandIn.h"

namespace sim {

class InProcessHttp final : public engine::Http {
  public:
    explicit InProcessHttp(engine::Loop& loop, std::int64_t latencyMs = 20)
        : loop_(loop), latencyMs_(latencyMs) {}
    ~InProcessHttp() override;  // pending requests end without completing

    // Requests whose URL begins with base ("http://127.0.0.1/stand-in/cloud/") go to handler, which
    // sees the rest of the URL as its target ("/login.asp?..."). The longest matching base wins.
    void add(std::string base, StandInHandler handler);

    // No stand-in redirects, so where a redirect may lead has nothing to decide here.
    engine::HttpId get(const std::string& url, const engine::Headers& headers, engine::HttpDone done,
                       engine::Redirects = engine::Redirects::AnyWebHost) override;
    engine::HttpId post(const std::string& url, const engine::Headers& headers, const std::string& body,
                        engine::HttpDone done, engine::Redirects = engine::Redirects::AnyWebHost) override;
    // Saved only for a 2xx reply, through a temporary file, as the Qt client does.
    engine::HttpId download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                            engine::HttpDone done) override;
    void cancel(engine::HttpId id) override;

    std::size_t pending() const { return pending_.size(); }

  private:
    engine::HttpId send(StandInRequest request, std::string url, const std::string* path,
                        std::int64_t timeoutMs, engine::HttpDone done);
    engine::HttpReply answer(const std::string& url, const StandInRequest& request) const;

    struct Service {
        std::string base;
        StandInHandler handler;
    };
    engine::Loop& loop_;
    std::int64_t latencyMs_;
    std::vector<Service> services_;
    engine::HttpId nextId_ = 1;
    std::unordered_map<engine::HttpId, engine::TimerId> pending_;
};

}  // namespace sim
