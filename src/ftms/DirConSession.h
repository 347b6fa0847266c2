#pragma once
// One Direct Connect connection on the machine's side: requests in, responses and notifications
// out, against the services served and the handlers every transport shares. The socket is the
// transport's; this class only sees bytes.

#include <functional>
#include <set>

#include "ftms/DirCon.h"
#include "ftms/GattServer.h"

namespace ftms {

class DirConSession {
  public:
    DirConSession(CentralId id, const std::vector<ServiceDef>& services, const GattHandlers& handlers,
                  std::function<void(const Bytes&)> out)
        : id_(id), services_(services), handlers_(handlers), out_(std::move(out)) {}

    // False when the stream cannot be read on (a header of another version): close it.
    bool receive(const std::uint8_t* data, std::size_t size);
    // Dropped unless the client enabled this characteristic's notifications.
    void send(std::uint16_t characteristic, const Bytes& value);

  private:
    void handle(const dircon::Message& m);
    void reply(const dircon::Message& request, dircon::Code code, Bytes data = {});

    CentralId id_;
    const std::vector<ServiceDef>& services_;
    const GattHandlers& handlers_;
    std::function<void(const Bytes&)> out_;
    dircon::Reader reader_;
    std::set<std::uint16_t> enabled_;
    // Notifications raised while a request is handled go out after its response.
    bool inRequest_ = false;
    std::vector<Bytes> held_;
};

}  // namespace ftms
