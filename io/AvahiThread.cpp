/*
 * Runs an Avahi client on Avahi's own poll thread. start() creates the poll, then the client, and
 * only then starts the thread; stop() takes them down.
 */
#include "AvahiThread.h"

#include <avahi-common/error.h>

bool AvahiThread::start(AvahiClientCallback changed, void* self, std::string* why) {
    poll = avahi_threaded_poll_new();
    if (!poll) {
        if (why) *why = "no poll for Avahi";
        return false;
    }
    int err = 0;
    avahi_threaded_poll_lock(poll);
    client = avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0), changed, self, &err);
    avahi_threaded_poll_unlock(poll);
    if (!client) {
        if (why) *why = std::string("the mDNS responder cannot be reached: ") + avahi_strerror(err);
        avahi_threaded_poll_free(poll);
        poll = nullptr;
        return false;
    }
    avahi_threaded_poll_start(poll);
    return true;
}

void AvahiThread::stop() {
    if (!poll) return;
    // The thread has to end first: client and poll may be freed without the lock only once nothing
    // runs on them.
    avahi_threaded_poll_stop(poll);
    if (client) avahi_client_free(client);
    avahi_threaded_poll_free(poll);
    poll = nullptr;
    client = nullptr;
}
