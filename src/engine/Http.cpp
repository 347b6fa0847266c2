/*
 * Fails each request from a zero-delay loop timer, so the caller holds the id before the reply
 * arrives and can still cancel it.
 */
#include "engine/Http.h"

#include <algorithm>

#include "engine/Loop.h"

namespace engine {

HttpId OfflineHttp::fail(HttpDone done) {
    const HttpId id = next_++;
    const TimerId timer = loop_.after(0, [this, id, done = std::move(done)] {
        // Dropped before done runs, so a cancel from inside done finds nothing.
        std::erase_if(pending_, [id](const auto& p) { return p.first == id; });
        done(HttpReply{false, 0, {}, "offline"});
    });
    pending_.emplace_back(id, timer);
    return id;
}

void OfflineHttp::cancel(HttpId id) {
    const auto it =
        std::find_if(pending_.begin(), pending_.end(), [id](const auto& p) { return p.first == id; });
    if (it == pending_.end()) return;
    loop_.cancel(it->second);
    pending_.erase(it);
}

}  // namespace engine
