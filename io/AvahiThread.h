#pragma once
// Avahi's client on a thread of its own, as MdnsPublisher and MdnsBrowser both run it: its
// callbacks come on that thread, and whatever they report goes back to the owner's loop.

#include <avahi-client/client.h>
#include <avahi-common/thread-watch.h>

#include <string>

struct AvahiThread {
    // False with the reason when no responder can be reached (no daemon, no bus). The callback's
    // first call comes before this returns, with the client it is given.
    bool start(AvahiClientCallback changed, void* self, std::string* why);
    // Stops the thread, then frees the client with all it made (entry groups, browsers, resolvers).
    void stop();

    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
};
