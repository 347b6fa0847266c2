// A Direct Connect client's byte stream, in pieces, into one session serving the fitness machine.
// Every request but a client's notification gets one response, error responses carry no data, and the
// session never answers more messages than it was sent complete ones.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ftms/Characteristics.h"
#include "ftms/DirConSession.h"

using namespace ftms;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<ServiceDef> services{
        {uuid::fitnessMachine,
         {{uuid::feature, dircon::prop::Read},
          {uuid::indoorBikeData, dircon::prop::Notify},
          {uuid::controlPoint, dircon::prop::Write | dircon::prop::Indicate},
          {uuid::machineStatus, dircon::prop::Notify}}}};
    DirConSession* self = nullptr;
    ControlServer control{0xFFFF, {[](CentralId, const Request&) { return ControlServer::Outcome{}; }, {},
                                   [&](CentralId, std::uint16_t ch, const Bytes& v) { self->send(ch, v); }}};
    const GattHandlers handlers{{}, {},
                                [](CentralId, std::uint16_t) -> std::optional<Bytes> { return encodeFeatures({}); },
                                [&](CentralId c, std::uint16_t, const Bytes& v) { return control.write(c, v); },
                                [&](CentralId c, std::uint16_t ch, bool on) { control.subscribe(c, ch, on); }};
    dircon::Reader replies;
    DirConSession session(1, services, handlers, [&](const Bytes& b) { replies.feed(b); });
    self = &session;

    dircon::Reader sent;  // what the session must have seen
    std::size_t requests = 0;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t len = std::min<std::size_t>(data[at] % 64, size - at - 1);
        const std::uint8_t* piece = data + at + 1;
        at += 1 + len;
        sent.feed(piece, len);
        while (const auto m = sent.next())
            if (m->type != 0x06) ++requests;  // a client's notification is not answered
        const bool open = session.receive(piece, len);
        if (open == sent.broken()) std::abort();
        if (!open) break;
    }
    std::size_t responses = 0;
    while (auto m = replies.next()) {
        if (m->type == 0x06 && m->seq == 0) continue;  // a notification
        ++responses;
        if (m->code != 0 && !m->data.empty()) std::abort();
    }
    if (replies.broken() || responses != requests) std::abort();
    return 0;
}
