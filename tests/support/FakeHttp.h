/*
 * Stands in for the network in tests: get, post and download store a request and return its id,
 * and no callback runs before the loop does. A reply is taken from the script as the request is
 * issued, or given later by the test through complete(). Both ways end in one zero-delay loop
 * task, which finds the request by id and drops the reply if that request is done or cancelled.
 * The object must therefore outlive the tasks it has queued.
 */
#pragma once
// A scripted engine::Http: records every request and completes it on the loop, with the next scripted
// reply when one is queued, otherwise when the test calls complete(). A cancelled request never completes.

#include <cstdint>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/Http.h"
#include "engine/Loop.h"

class FakeHttp final : public engine::Http {
  public:
    struct Request {
        engine::HttpId id = 0;
        std::string method;  // "GET", "POST" or "DOWNLOAD"
        std::string url;
        engine::Headers headers;
        std::string body;
        std::string path;  // downloads only
        std::int64_t timeoutMs = 0;
        engine::Redirects redirects = engine::Redirects::AnyWebHost;
        bool done = false, cancelled = false;
        engine::HttpDone callback;

        // Names are compared exactly, case included, and the first match wins.
        std::optional<std::string> header(const std::string& name) const {
            for (const auto& [k, v] : headers)
                if (k == name) return v;
            return std::nullopt;
        }
    };

    explicit FakeHttp(engine::Loop& loop) : loop_(loop) {}

    static engine::HttpReply reply(std::string body, int status = 200) {
        return engine::HttpReply{true, status, std::move(body), {}};
    }
    // Status 0 with ok false means that no HTTP answer came at all, unlike a reply with status
    // 500, where ok stays true.
    static engine::HttpReply failure(std::string reason = "connection refused") {
        return engine::HttpReply{false, 0, {}, std::move(reason)};
    }

    // Replies for the next requests, in order of arrival.
    void script(engine::HttpReply r) { script_.push_back(std::move(r)); }
    // Anything above zero at the end of a test means fewer requests were made than were scripted.
    std::size_t scriptLeft() const { return script_.size(); }
    void clearScript() { script_.clear(); }

    // Completes a pending request (index in requests) on the loop.
    void complete(std::size_t index, engine::HttpReply r) {
        // at() throws for an index that was never issued. The id is passed on, not a reference,
        // since the vector may grow before the task runs.
        finishLater(requests.at(index).id, std::move(r));
    }

    engine::HttpId get(const std::string& url, const engine::Headers& headers, engine::HttpDone done,
                       engine::Redirects redirects = engine::Redirects::AnyWebHost) override {
        return add("GET", url, headers, {}, {}, 0, std::move(done), redirects);
    }
    engine::HttpId post(const std::string& url, const engine::Headers& headers, const std::string& body,
                        engine::HttpDone done,
                        engine::Redirects redirects = engine::Redirects::AnyWebHost) override {
        return add("POST", url, headers, body, {}, 0, std::move(done), redirects);
    }
    // The timeout is only recorded for the test to inspect; no timer is started.
    engine::HttpId download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                            engine::HttpDone done) override {
        return add("DOWNLOAD", url, {}, {}, path, timeoutMs, std::move(done));
    }
    void cancel(engine::HttpId id) override {
        // An unknown id is ignored. A scripted reply already assigned to this request is used up
        // and does not pass to the next one.
        if (Request* r = find(id)) r->cancelled = true;
    }

    // Finished and cancelled entries stay, so indexes hold: the first request has index 0 and id
    // 1.
    std::vector<Request> requests;

  private:
    engine::HttpId add(std::string method, const std::string& url, const engine::Headers& headers,
                       const std::string& body, const std::string& path, std::int64_t timeoutMs,
                       engine::HttpDone done, engine::Redirects redirects = engine::Redirects::AnyWebHost) {
        const engine::HttpId id = nextId_++;
        // The values follow the field order of Request; the two false are done and cancelled.
        requests.push_back({id, std::move(method), url, headers, body, path, timeoutMs, redirects, false,
                            false, std::move(done)});
        if (!script_.empty()) {
            finishLater(id, std::move(script_.front()));
            script_.pop_front();
        }
        return id;
    }

    void finishLater(engine::HttpId id, engine::HttpReply r) {
        loop_.after(0, [this, id, r = std::move(r)] {
            Request* req = find(id);
            if (!req || req->done || req->cancelled) return;
            // Set before the callback, so a second completion of the same request does nothing.
            req->done = true;
            // Integer division accepts 200 to 299. The file is written before the callback, which
            // can then read it.
            if (req->method == "DOWNLOAD" && r.ok && r.status / 100 == 2) {
                std::ofstream(req->path, std::ios::binary) << r.body;
            }
            // Copy: the callback may issue requests and so grow the vector.
            engine::HttpDone cb = req->callback;
            if (cb) cb(r);
        });
    }

    Request* find(engine::HttpId id) {
        for (auto& r : requests)
            if (r.id == id) return &r;
        return nullptr;
    }

    engine::Loop& loop_;
    engine::HttpId nextId_ = 1;
    std::deque<engine::HttpReply> script_;
};
