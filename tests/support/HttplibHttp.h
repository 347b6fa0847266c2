/*
 * Carries a test's HTTP calls over real sockets. The get and post calls go through perform, while
 * download calls fetch itself and saves the body; all of them end in finishLater, which assigns
 * the id and queues the callback. By the time a caller holds an id the exchange is over, so
 * cancelling only silences the callback. The object must outlive the tasks it has queued.
 */
#pragma once
// engine::Http for tests against the stand-ins: each request is performed at once with httplib::Client
// (blocking; the server runs on its own thread) and its completion is queued on the loop, so callers see
// the same asynchronous order as in the app. Plain http only; redirects are not
// followed (the stand-ins send none). Every request is recorded.

#include <httplib.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/Http.h"
#include "engine/Loop.h"
#include "support/IgnoreSigpipe.h"

class HttplibHttp final : public engine::Http {
  public:
    struct Sent {
        std::string method, url, body;
    };

    explicit HttplibHttp(engine::Loop& loop) : loop_(loop) {}

    engine::HttpId get(const std::string& url, const engine::Headers& headers, engine::HttpDone done,
                       engine::Redirects = engine::Redirects::AnyWebHost) override {
        // Recorded before the attempt, so requests that fail are listed too.
        sent.push_back({"GET", url, {}});
        return perform(url, headers, nullptr, std::move(done));
    }
    engine::HttpId post(const std::string& url, const engine::Headers& headers, const std::string& body,
                        engine::HttpDone done, engine::Redirects = engine::Redirects::AnyWebHost) override {
        sent.push_back({"POST", url, body});
        return perform(url, headers, &body, std::move(done));
    }
    engine::HttpId download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                            engine::HttpDone done) override {
        sent.push_back({"DOWNLOAD", url, {}});
        engine::HttpReply r = fetch(url, {}, nullptr, timeoutMs);
        // The file is written before download returns, so it exists even if the callback is then
        // cancelled.
        if (r.ok && r.status / 100 == 2) std::ofstream(path, std::ios::binary) << r.body;
        return finishLater(std::move(r), std::move(done));
    }
    void cancel(engine::HttpId id) override { cancelled_.insert(id); }

    std::vector<Sent> sent;

  private:
    engine::HttpId perform(const std::string& url, const engine::Headers& headers, const std::string* body,
                           engine::HttpDone done) {
        return finishLater(fetch(url, headers, body, 5000), std::move(done));
    }

    static engine::HttpReply fetch(const std::string& url, const engine::Headers& headers,
                                   const std::string* body, std::int64_t timeoutMs) {
        const std::size_t hostStart = url.find("://");
        const std::size_t pathStart =
            hostStart == std::string::npos ? std::string::npos : url.find('/', hostStart + 3);
        if (pathStart == std::string::npos) return {false, 0, {}, "bad address"};
        httplib::Client client(url.substr(0, pathStart));
        client.set_url_encode(false);  // the caller's URL is already encoded
        // The client takes seconds and microseconds apart: 2500 ms becomes 2 s and 500000 µs. The
        // limit applies to connecting and to reading separately, not to the request as a whole.
        const auto seconds = static_cast<time_t>(timeoutMs / 1000);
        const auto micros = static_cast<time_t>((timeoutMs % 1000) * 1000);
        client.set_connection_timeout(seconds, micros);
        client.set_read_timeout(seconds, micros);
        httplib::Headers h;
        std::string contentType;
        for (const auto& [k, v] : headers) {
            // Post takes the content type as its own argument, so it is kept out of the header
            // list to avoid sending it twice. A GET drops it.
            if (k == "Content-Type") {
                contentType = v;
            } else {
                h.emplace(k, v);
            }
        }
        const std::string path = url.substr(pathStart);
        // The pointer decides the method, so a POST with an empty body is still a POST.
        const httplib::Result res = body ? client.Post(path, h, *body, contentType) : client.Get(path, h);
        if (!res) return {false, 0, {}, httplib::to_string(res.error())};
        // Any status the server sends counts as ok, 404 included; only a transport error gives ok
        // false.
        return {true, res->status, res->body, {}};
    }

    engine::HttpId finishLater(engine::HttpReply r, engine::HttpDone done) {
        const engine::HttpId id = nextId_++;
        loop_.after(0, [this, id, r = std::move(r), done = std::move(done)] {
            // Checked when the task runs, so a cancel made after the call returned still takes
            // effect.
            if (!cancelled_.count(id) && done) done(r);
        });
        return id;
    }

    engine::Loop& loop_;
    // Held as a member, so SIGPIPE stays ignored for as long as this object can send.
    IgnoreSigpipe sigpipe_;
    engine::HttpId nextId_ = 1;
    std::set<engine::HttpId> cancelled_;
};
