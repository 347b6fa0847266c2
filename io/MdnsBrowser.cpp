/*
 * Keeps a list of resolved services that follows Avahi's browse events. On Avahi's thread a new
 * announcement starts a resolver, and its result, like a withdrawal, is posted to the owner's
 * event loop, where resolved() and removed() change found_ and call onChanged. Because found_ is
 * touched on that loop alone, it needs no lock. Each browse() first stops the one before, and
 * services() folds the announcements into one entry per name.
 */
#include "MdnsBrowser.h"

#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/strlst.h>

#include <QMetaObject>
#include <QPointer>
#include <algorithm>

#include "AvahiThread.h"

// The state of one browse. Its address is the user data of the Avahi callbacks, so it may be
// deleted only after the thread has stopped.
struct MdnsBrowser::Avahi {
    MdnsBrowser* owner = nullptr;
    QPointer<MdnsBrowser> alive;
    AvahiThread thread;
    AvahiServiceBrowser* browser = nullptr;
    std::string type;
    std::uint64_t generation = 0;

    // From Avahi's thread to the owner's loop; what an earlier browse posted is dropped there.
    template <typename F>
    void post(F f) {
        // The generation is fixed before the thread starts and compared on the owner's loop. If
        // browse 1 posts a result and browse 2 begins before it is delivered, 1 no longer equals
        // generation_ and the result is dropped instead of entering the new list.
        QPointer<MdnsBrowser> to = alive;
        QMetaObject::invokeMethod(
            owner,
            [to, gen = generation, f = std::move(f)] {
                if (to && to->generation_ == gen) f(*to);
            },
            Qt::QueuedConnection);
    }

    void start() {
        // The client can report that it is running more than once, for instance after its host
        // name has changed; the browser made the first time is kept.
        if (browser) return;
        browser = avahi_service_browser_new(thread.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(),
                                            nullptr, AvahiLookupFlags(0), &Avahi::browsed, this);
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex iface, AvahiProtocol proto,
                        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags, void* self) {
        auto* a = static_cast<Avahi*>(self);
        // A browse event carries a name but no address, hence the resolver. Passing proto twice
        // asks for an address of the same family as the announcement, so the IPv4 and IPv6 ones
        // resolve separately.
        if (event == AVAHI_BROWSER_NEW) {
            // Freed in its own callback; any still running go with the client.
            avahi_service_resolver_new(a->thread.client, iface, proto, name, type, domain, proto,
                                       AvahiLookupFlags(0), &Avahi::resolvedThere, a);
        } else if (event == AVAHI_BROWSER_REMOVE) {
            // Must be built from the same three values as in resolvedThere(), or the withdrawal
            // would not find its entry.
            Key key{name, int(iface), int(proto)};
            a->post([key](MdnsBrowser& b) { b.removed(key); });
        }
    }

    static void resolvedThere(AvahiServiceResolver* r, AvahiIfIndex iface, AvahiProtocol proto,
                              AvahiResolverEvent event, const char* name, const char*, const char*,
                              const char* host, const AvahiAddress* address, uint16_t port,
                              AvahiStringList* txt, AvahiLookupResultFlags flags, void* self) {
        auto* a = static_cast<Avahi*>(self);
        // A failed resolve posts nothing, so the service stays off the list; the resolver is freed
        // below in either case.
        if (event == AVAHI_RESOLVER_FOUND && address) {
            Service s;
            s.name = name;
            s.host = host ? host : "";
            s.port = port;
            if (flags & AVAHI_LOOKUP_RESULT_LOCAL) {
                // Ours: a server of this host may listen on loopback only.
                s.address = address->proto == AVAHI_PROTO_INET6 ? "::1" : "127.0.0.1";
            } else {
                char text[AVAHI_ADDRESS_STR_MAX] = {};
                avahi_address_snprint(text, sizeof text, address);
                s.address = text;
                // A link-local IPv6 address needs its interface.
                if (address->proto == AVAHI_PROTO_INET6 && s.address.rfind("fe80:", 0) == 0)
                    s.address += "%" + std::to_string(iface);
            }
            // The size is passed along because a TXT entry is raw bytes and may hold a zero.
            for (AvahiStringList* l = txt; l; l = avahi_string_list_get_next(l))
                s.txt.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(l)),
                                   avahi_string_list_get_size(l));
            Key key{name, int(iface), int(proto)};
            a->post([key, s](MdnsBrowser& b) { b.resolved(key, s); });
        }
        avahi_service_resolver_free(r);
    }

    static void clientChanged(AvahiClient* c, AvahiClientState state, void* self) {
        auto* a = static_cast<Avahi*>(self);
        a->thread.client = c;  // the first call comes before avahi_client_new returns
        if (state == AVAHI_CLIENT_S_RUNNING) a->start();
    }
};

MdnsBrowser::MdnsBrowser() = default;

MdnsBrowser::~MdnsBrowser() {
    stop();
}

bool MdnsBrowser::browse(const std::string& type, std::string* why) {
    stop();
    auto* a = new Avahi;
    a->owner = this;
    a->alive = this;
    a->type = type;
    a->generation = generation_;
    if (!a->thread.start(&Avahi::clientChanged, a, why)) {
        delete a;
        return false;
    }
    avahi_ = a;
    return true;
}

void MdnsBrowser::stop() {
    // Raised even when nothing is running, so a result still queued from an earlier browse cannot
    // match. browse() reads the new value after calling this.
    ++generation_;
    if (avahi_) {
        avahi_->thread.stop();  // with its browser and resolvers
        delete avahi_;
        avahi_ = nullptr;
    }
    if (found_.empty()) return;
    found_.clear();
    if (onChanged) onChanged();
}

void MdnsBrowser::resolved(const Key& key, const Service& s) {
    // A new key takes the next order number. A known key with changed data keeps its old number,
    // so a service that moves to another port does not move in the list.
    auto [at, added] = found_.try_emplace(key, order_, s);
    if (added) {
        ++order_;
    } else if (at->second.second == s) {
        return;  // announced again as it was
    } else {
        at->second.second = s;
    }
    if (onChanged) onChanged();
}

void MdnsBrowser::removed(const Key& key) {
    // A withdrawal that comes before its announcement was resolved erases nothing and tells no
    // one.
    if (found_.erase(key) && onChanged) onChanged();
}

std::vector<MdnsBrowser::Service> MdnsBrowser::services() const {
    // Several announcements of one name (interfaces, IPv4 and IPv6): the IPv4 one, else the first.
    std::vector<std::pair<std::uint64_t, const Service*>> byName;
    // The address is numeric text, so a colon marks IPv6.
    const auto v6 = [](const Service& s) { return s.address.find(':') != std::string::npos; };
    for (const auto& [key, entry] : found_) {
        const auto& [order, s] = entry;
        auto same = std::find_if(byName.begin(), byName.end(),
                                 [&](const auto& e) { return e.second->name == s.name; });
        if (same == byName.end()) {
            byName.emplace_back(order, &s);
            continue;
        }
        // The entry keeps the earliest place whichever address wins. With IPv6 found as number 0
        // and IPv4 as number 3, the result has the IPv4 address at place 0. found_ is sorted by
        // key, not by arrival, so the minimum has to be taken here and the sort done afterwards.
        same->first = std::min(same->first, order);
        if (!v6(s) && v6(*same->second)) same->second = &s;
    }
    std::sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Service> out;
    for (const auto& e : byName) out.push_back(*e.second);
    return out;
}
