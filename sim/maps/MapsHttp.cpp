/*
 * Answers HTTP calls from a MapsService in the same process. The request methods all go through
 * answer(), which asks the service at once and leaves the reply to a loop timer. Cancelling only
 * notes the id, and the timer looks it up when it fires.
 */
#include "maps/MapsHttp.h"

#include <fstream>

namespace sim {

MapsHttp::MapsHttp(engine::Loop& loop, MapsService& service, std::string base, std::int64_t latencyMs)
    : loop_(loop), service_(service), base_(std::move(base)), latencyMs_(latencyMs) {}

engine::HttpId MapsHttp::get(const std::string& url, const engine::Headers&, engine::HttpDone done) {
    return answer(url, {}, std::move(done));
}

engine::HttpId MapsHttp::post(const std::string& url, const engine::Headers&, const std::string&,
                              engine::HttpDone done) {
    return answer(url, {}, std::move(done));
}

engine::HttpId MapsHttp::download(const std::string& url, const std::string& path, std::int64_t,
                                  engine::HttpDone done) {
    return answer(url, path, std::move(done));
}

engine::HttpId MapsHttp::answer(const std::string& url, std::string path, engine::HttpDone done) {
    const engine::HttpId id = next_++;
    engine::HttpReply reply;
    // The slash must follow the base directly, or a base ending in port 80 would also match port
    // 8080.
    if (url.compare(0, base_.size(), base_) == 0 && url.size() > base_.size() && url[base_.size()] == '/') {
        const MapsReply r = service_.handle(std::string_view(url).substr(base_.size()));
        reply = {true, r.status, r.body, {}};
    } else {
        reply = {false, 0, {}, "connection refused"};
    }
    // The timer shares ownership of the cancelled set and does not capture this, so it can fire
    // after the object is gone.
    loop_.after(latencyMs_, [cancelled = cancelled_, id, reply = std::move(reply), path = std::move(path),
                             done = std::move(done)]() mutable {
        // A cancelled request writes no file and calls nobody; erasing its id keeps the set small.
        if (cancelled->erase(id)) return;
        // Only a 2xx reply reaches the file, and its body is then emptied. A 404 keeps its body
        // and leaves the path untouched.
        if (!path.empty() && reply.ok && reply.status / 100 == 2) {
            std::ofstream out(path, std::ios::binary);
            out << reply.body;
            if (!out) reply = {false, 0, {}, "cannot write the file"};
            else reply.body.clear();
        }
        if (done) done(reply);
    });
    return id;
}

}  // namespace sim
