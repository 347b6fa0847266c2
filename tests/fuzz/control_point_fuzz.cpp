// Control-point writes from two centrals into the machine's side, with subscriptions and
// disconnects between them. Every write gets an ATT error or exactly one indication `80 op result`
// for its own op; only an accepted request reaches the machine, and it encodes back to a request
// that parses the same; control changes hands only through request control, reset or a disconnect.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ftms/Characteristics.h"
#include "ftms/ControlServer.h"

using namespace ftms;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint32_t targets = data[0] | data[1] << 8 | data[2] << 16;
    std::uint8_t outcomes = data[3];  // the machine's results, two bits a request
    std::vector<Bytes> indications;
    int applied = 0;
    ControlServer server(targets, {[&](CentralId, const Request& r) {
                                       ++applied;
                                       if (parseRequest(encodeRequest(r)).request != r) std::abort();
                                       const int pick = outcomes & 3;
                                       outcomes = static_cast<std::uint8_t>(outcomes >> 2 | outcomes << 6);
                                       const Result res[] = {Result::Success, Result::InvalidParameter,
                                                             Result::Failed, Result::NotPermitted};
                                       return ControlServer::Outcome{res[pick], {}, {}};
                                   },
                                   [](CentralId, LostReason) {},
                                   [&](CentralId, std::uint16_t ch, const Bytes& v) {
                                       if (ch == uuid::controlPoint) indications.push_back(v);
                                   }});
    std::size_t at = 4;
    while (at < size) {
        const std::uint8_t head = data[at++];
        const CentralId who = head & 1;
        if (head & 2) server.subscribe(who, (head & 4) ? uuid::machineStatus : uuid::controlPoint, head & 8);
        if ((head & 0xF0) == 0xF0) {
            server.disconnected(who);
            if (server.controller() == who) std::abort();
            continue;
        }
        const std::size_t n = std::min<std::size_t>(head >> 4, size - at);
        const Bytes value(data + at, data + at + n);
        at += n;

        const auto ownerBefore = server.controller();
        const int appliedBefore = applied;
        indications.clear();
        const std::uint8_t attResult = server.write(who, value);
        if (attResult != att::kOk) {
            if (!indications.empty() || applied != appliedBefore || server.controller() != ownerBefore) std::abort();
            continue;
        }
        if (indications.size() != 1) std::abort();
        const auto reply = decodeResponse(indications[0]);
        if (!reply || reply->op != value[0]) std::abort();
        if (reply->result != Result::Success && server.controller() != ownerBefore) std::abort();
        if (applied != appliedBefore && value[0] != 0x00 && ownerBefore != who) std::abort();
        if (server.controller() != ownerBefore) {
            const bool took = value[0] == 0x00 && server.controller() == who;
            const bool reset = value[0] == 0x01 && ownerBefore == who && !server.controller();
            if (!took && !reset) std::abort();
        }
    }
    return 0;
}
