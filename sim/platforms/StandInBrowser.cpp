/*
 * Runs a sign-in in two steps: listen stores the callback and returns the redirect, then open
 * fetches the page and hands on a 302 reply whose body starts with that redirect.
 */
#include "platforms/StandInBrowser.h"

#include <utility>

namespace sim {

std::optional<std::string> StandInBrowser::listen(std::function<void(std::string)> arrived) {
    arrived_ = std::move(arrived);
    return appLink_.empty() ? std::string(kRedirect) : appLink_;
}

void StandInBrowser::open(const std::string& url) {
    ++opened;
    lastUrl = url;
    pending_ = http_.get(url, {}, [this](const engine::HttpReply& reply) {
        pending_ = 0;
        if (!appLink_.empty()) {
            if (reply.ok && reply.status == 302 && reply.body.rfind(appLink_, 0) == 0 && handOver_)
                handOver_(reply.body);
            return;
        }
        const std::string prefix = std::string(kRedirect) + "?";
        if (!arrived_ || !reply.ok || reply.status != 302 || reply.body.rfind(prefix, 0) != 0) return;
        // Once, as a real redirect arrives once.
        auto arrived = std::exchange(arrived_, {});
        // The prefix ends in "?", so a body of kRedirect + "?code=x" arrives as "code=x".
        arrived(reply.body.substr(prefix.size()));
    });
}

void StandInBrowser::stop() {
    arrived_ = nullptr;
    // The reply's callback captures this, so it must not outlive the object; the destructor comes
    // here too.
    if (pending_) http_.cancel(std::exchange(pending_, 0));
}

}  // namespace sim
