#pragma once
// HTTP as the core sees it: asynchronous requests that complete on the event loop.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Loop;

using HttpId = std::uint64_t;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Where a request may be redirected. One that carries a password or a workout stays with the scheme,
// host and port it was sent to; any other may move between web hosts, never from https to http.
enum class Redirects { AnyWebHost, SameOrigin };

struct HttpReply {
    // false: no whole answer (no network, refused, timed out, cut short, undecodable, redirected too
    // often or somewhere it may not go)
    bool ok = false;
    int status = 0;  // the HTTP status when ok
    std::string body;
    std::string error;  // a short reason when not ok; never holds the request's URL
};

using HttpDone = std::function<void(const HttpReply&)>;

class Http {
  public:
    virtual ~Http() = default;
    virtual HttpId get(const std::string& url, const Headers& headers, HttpDone done,
                       Redirects redirects = Redirects::AnyWebHost) = 0;
    virtual HttpId post(const std::string& url, const Headers& headers, const std::string& body,
                        HttpDone done, Redirects redirects = Redirects::AnyWebHost) = 0;
    // Saves the body into path (the reply's body stays empty then); a download that takes longer than
    // timeoutMs fails.
    virtual HttpId download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                            HttpDone done) = 0;
    // A cancelled request never completes.
    virtual void cancel(HttpId id) = 0;
};

// What stands in when the platform gives no network: every request fails.
class OfflineHttp final : public Http {
  public:
    explicit OfflineHttp(Loop& loop) : loop_(loop) {}
    HttpId get(const std::string&, const Headers&, HttpDone done,
               Redirects = Redirects::AnyWebHost) override {
        return fail(std::move(done));
    }
    HttpId post(const std::string&, const Headers&, const std::string&, HttpDone done,
                Redirects = Redirects::AnyWebHost) override {
        return fail(std::move(done));
    }
    HttpId download(const std::string&, const std::string&, std::int64_t, HttpDone done) override {
        return fail(std::move(done));
    }
    void cancel(HttpId id) override;

  private:
    HttpId fail(HttpDone done);
    Loop& loop_;
    HttpId next_ = 1;
    std::vector<std::pair<HttpId, std::uint64_t>> pending_;  // request, timer
};

}  // namespace engine
