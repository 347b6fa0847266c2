#pragma once
// Services of one DNS-SD type found on the local network through the platform's responder
// (Avahi's client library here, like MdnsPublisher): each found one is resolved to an address, a
// port and its TXT entries, and leaves the list when its last announcement is withdrawn. Avahi's
// calls run on its own thread; the list changes on the caller's event loop.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class MdnsBrowser final : public QObject {
  public:
    struct Service {
        std::string name;     // the instance name
        std::string host;     // the responder's host name ("bike.local")
        std::string address;  // where to connect: loopback for a service of this very host
        std::uint16_t port = 0;
        std::vector<std::string> txt;  // raw "key=value" entries
        bool operator==(const Service&) const = default;
    };

    MdnsBrowser();
    ~MdnsBrowser() override;

    // False with the reason when no responder can be reached (no daemon, no bus); the list stays
    // empty then.
    bool browse(const std::string& type, std::string* why);
    void stop();
    bool browsing() const { return avahi_ != nullptr; }

    // One entry per instance name, in the order they were found.
    std::vector<Service> services() const;
    std::function<void()> onChanged;

  private:
    struct Avahi;
    // One announcement: a name on an interface over IPv4 or IPv6.
    using Key = std::tuple<std::string, int, int>;
    void resolved(const Key& key, const Service& s);
    void removed(const Key& key);

    Avahi* avahi_ = nullptr;
    std::map<Key, std::pair<std::uint64_t, Service>> found_;  // with the order it came in
    std::uint64_t order_ = 0, generation_ = 0;
};
