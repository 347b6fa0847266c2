#pragma once
// The bridge's network transport announced on the local network: a DNS-SD service through the
// platform's own responder (Avahi's client library here; its daemon does the multicast). The
// Avahi calls run on Avahi's own thread; results come back to the caller's event loop.

#include <QObject>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class MdnsPublisher final : public QObject {
  public:
    struct Record {
        std::string name;  // the instance name; a clash on the network gets Avahi's alternative
        std::string type;  // e.g. "_wahoo-fitness-tnp._tcp"
        std::uint16_t port = 0;
        std::vector<std::pair<std::string, std::string>> txt;
    };

    MdnsPublisher();
    ~MdnsPublisher() override;

    // False with the reason when no responder can be reached (no daemon, no bus).
    bool publish(const Record& record, std::string* why);
    void withdraw();
    // The record is on the network (under `name`), or it failed for good (`name` empty, `why`).
    std::function<void(const std::string& name, const std::string& why)> onResult;

  private:
    struct Avahi;
    Avahi* avahi_ = nullptr;
};
