#include "standin/InProcessHttp.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace sim {

namespace fs = std::filesystem;

namespace {

bool saveFile(const std::string& path, const std::string& body) {
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        if (!out) return false;
    }
    std::error_code ec;
    // The stream was closed at the end of the block above, so the rename moves a finished file and
    // path is not seen half-written.
    fs::rename(temp, path, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

}  // namespace

InProcessHttp::~InProcessHttp() {
    // The timers' callbacks capture this, so none may fire once the object is gone.
    for (const auto& [id, timer] : pending_) loop_.cancel(timer);
}

void InProcessHttp::add(std::string base, StandInHandler handler) {
    // Adding a base again replaces its handler, which keeps the bases unique and the longest match
    // in answer unambiguous.
    std::erase_if(services_, [&](const Service& s) { return s.base == base; });
    services_.push_back({std::move(base), std::move(handler)});
}

engine::HttpId InProcessHttp::get(const std::string& url, const engine::Headers& headers,
                                  engine::HttpDone done, engine::Redirects) {
    return send({"GET", {}, headers, {}}, url, nullptr, -1, std::move(done));
}

engine::HttpId InProcessHttp::post(const std::string& url, const engine::Headers& headers,
                                   const std::string& body, engine::HttpDone done, engine::Redirects) {
    return send({"POST", {}, headers, body}, url, nullptr, -1, std::move(done));
}

engine::HttpId InProcessHttp::download(const std::string& url, const std::string& path,
                                       std::int64_t timeoutMs, engine::HttpDone done) {
    return send({"GET", {}, {}, {}}, url, &path, timeoutMs, std::move(done));
}

void InProcessHttp::cancel(engine::HttpId id) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    loop_.cancel(it->second);
    pending_.erase(it);
}

engine::HttpId InProcessHttp::send(StandInRequest request, std::string url, const std::string* path,
                                   std::int64_t timeoutMs, engine::HttpDone done) {
    const engine::HttpId id = nextId_++;
    // A negative timeout, as get and post pass, means none. With a latency of 20, a timeout of 10
    // fails after 10 without the handler being called, while a timeout of 20 still gets its reply.
    const bool timesOut = timeoutMs >= 0 && latencyMs_ > timeoutMs;
    const std::int64_t after = timesOut ? timeoutMs : latencyMs_;
    // The stand-in sees the request when its reply is due, as a server on the far side would.
    const engine::TimerId timer = loop_.after(
        after, [this, id, timesOut, request = std::move(request), url = std::move(url),
                path = path ? std::optional<std::string>(*path) : std::nullopt, done = std::move(done)] {
            // Forgotten before done runs, so pending() no longer counts this request there and
            // cancelling its id does nothing.
            pending_.erase(id);
            engine::HttpReply reply =
                timesOut ? engine::HttpReply{false, 0, {}, "timed out"} : answer(url, request);
            // A download answered with a 404, say, is still an ok reply with its status and body,
            // but no file is written.
            if (reply.ok && path && reply.status / 100 == 2 && !saveFile(*path, reply.body))
                reply = engine::HttpReply{false, 0, {}, "cannot save the file"};
            if (done) done(reply);
        });
    pending_.emplace(id, timer);
    return id;
}

engine::HttpReply InProcessHttp::answer(const std::string& url, const StandInRequest& request) const {
    const Service* best = nullptr;
    for (const Service& s : services_)
        if (url.compare(0, s.base.size(), s.base) == 0 && (!best || s.base.size() > best->base.size()))
            best = &s;
    if (!best) return {false, 0, {}, "host not found"};
    StandInRequest r = request;
    r.target = url.substr(best->base.size());
    // A base ending in "/" takes the slash with it, so it is put back: base ".../cloud/" and URL
    // ".../cloud/login.asp" give "/login.asp".
    if (r.target.empty() || r.target.front() != '/') r.target.insert(0, "/");
    const StandInReply reply = best->handler(r);
    return {true, reply.status, reply.body, {}};
}

}  // namespace sim
