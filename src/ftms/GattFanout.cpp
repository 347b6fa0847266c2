/*
 * Serves several transports as one GATT server, giving each central an outer id that also encodes
 * its transport. Handler calls coming in are renumbered by outer(); send() and peerName() turn the
 * id back with inner() to find the transport. serving_ remembers which transports started, so that
 * stop() reaches only those.
 */
#include "ftms/GattFanout.h"

namespace ftms {

GattFanout::GattFanout(std::vector<std::unique_ptr<GattServer>> transports)
    : transports_(std::move(transports)), serving_(transports_.size(), false) {}

// With 2 transports, central 3 on transport 1 becomes 3 * 2 + 1 = 7, and inner() takes it apart
// again as 7 % 2 = 1 and 7 / 2 = 3.
CentralId GattFanout::outer(std::size_t transport, CentralId inner) const {
    return inner * static_cast<CentralId>(transports_.size()) + static_cast<CentralId>(transport);
}

bool GattFanout::inner(CentralId c, std::size_t* transport, CentralId* id) const {
    const auto n = static_cast<CentralId>(transports_.size());
    if (n == 0) return false;
    *transport = static_cast<std::size_t>(c % n);
    *id = c / n;
    return true;
}

void GattFanout::setHandlers(GattHandlers h) {
    for (std::size_t i = 0; i < transports_.size(); ++i) {
        // connected stands for the whole set: without it the transport gets empty handlers, with
        // it the other four are called untested and must be filled in.
        if (!h.connected) {
            transports_[i]->setHandlers({});
            continue;
        }
        const auto map = [this, i](CentralId c) { return outer(i, c); };
        transports_[i]->setHandlers(
            {[h, map](CentralId c) { h.connected(map(c)); },
             [h, map](CentralId c) { h.disconnected(map(c)); },
             [h, map](CentralId c, std::uint16_t ch) { return h.read(map(c), ch); },
             [h, map](CentralId c, std::uint16_t ch, const Bytes& v) { return h.write(map(c), ch, v); },
             [h, map](CentralId c, std::uint16_t ch, bool on) { h.subscribe(map(c), ch, on); }});
    }
}

bool GattFanout::start(const std::vector<ServiceDef>& services, const Advertisement& ad, std::string* why) {
    bool any = false;
    std::string said;
    for (std::size_t i = 0; i < transports_.size(); ++i) {
        std::string one;
        // A transport that fails does not keep the rest from being tried; said joins the reasons
        // with "; ".
        serving_[i] = transports_[i]->start(services, ad, &one);
        any = any || serving_[i];
        if (!serving_[i]) said += (said.empty() ? "" : "; ") + one;
    }
    if (why) *why = said;
    return any;
}

void GattFanout::stop() {
    for (std::size_t i = 0; i < transports_.size(); ++i) {
        if (serving_[i]) transports_[i]->stop();
        serving_[i] = false;
    }
}

void GattFanout::send(CentralId to, std::uint16_t characteristic, const Bytes& value) {
    std::size_t t = 0;
    CentralId id = 0;
    if (inner(to, &t, &id)) transports_[t]->send(id, characteristic, value);
}

std::string GattFanout::peerName(CentralId c) const {
    std::size_t t = 0;
    CentralId id = 0;
    return inner(c, &t, &id) ? transports_[t]->peerName(id) : std::string();
}

}  // namespace ftms
