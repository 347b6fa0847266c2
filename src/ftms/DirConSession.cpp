/*
 * Answers one client of the machine's Direct Connect server. receive cuts the bytes into messages,
 * and handle checks each against the service table, calls the owner's handlers and replies through
 * `out_`. Values the owner sends go out only for characteristics this client enabled. Those sent
 * while a request is being handled wait in `held_` until it is answered, so the client sees the
 * response before whatever the request caused.
 */
#include "ftms/DirConSession.h"

#include <utility>

namespace ftms {

using dircon::Code;
using dircon::Type;

// The pointer leads into `services` and is valid only while that table is unchanged. Null if no
// service has the characteristic.
const CharacteristicDef* findCharacteristic(const std::vector<ServiceDef>& services, std::uint16_t uuid) {
    for (const auto& s : services)
        for (const auto& c : s.characteristics)
            if (c.uuid == uuid) return &c;
    return nullptr;
}

Bytes serviceData(const Advertisement& a) {
    // Both 16-bit values go low byte first: 0x1826 as 26 18, and a machine type of 0x0020 as 20
    // 00.
    return {0x26, 0x18, 0x01, static_cast<std::uint8_t>(a.machineType),
            static_cast<std::uint8_t>(a.machineType >> 8)};
}

bool DirConSession::receive(const std::uint8_t* data, std::size_t size) {
    reader_.feed(data, size);
    while (auto m = reader_.next()) handle(*m);
    // False once the stream is broken; messages ahead of the bad header have been answered by
    // then.
    return !reader_.broken();
}

void DirConSession::send(std::uint16_t characteristic, const Bytes& value) {
    if (!enabled_.count(characteristic)) return;
    Bytes frame = dircon::encode(
        {static_cast<std::uint8_t>(Type::Notification), 0, 0, dircon::uuidValueData(characteristic, value)});
    // A write handler may send the control point's indication before it returns, when the write's
    // own response is not out yet.
    if (inRequest_) {
        held_.push_back(std::move(frame));
    } else {
        out_(frame);
    }
}

void DirConSession::reply(const dircon::Message& request, Code code, Bytes data) {
    if (code != Code::Success) data.clear();  // error replies carry no data
    // Type and sequence are echoed, as the client finds its request by the sequence.
    out_(dircon::encode({request.type, request.seq, static_cast<std::uint8_t>(code), std::move(data)}));
}

void DirConSession::handle(const dircon::Message& m) {
    inRequest_ = true;
    // Gives the code to refuse with, or absent if the request may go on. One matching bit of
    // `need` is enough, so notify or indicate alone allows enabling.
    auto known = [&](std::uint16_t uuid, std::uint8_t need) -> std::optional<Code> {
        const auto* c = findCharacteristic(services_, uuid);
        if (!c) return Code::CharacteristicNotFound;
        if (!(c->props & need)) return Code::NotSupported;
        return std::nullopt;
    };
    // Type has a fixed underlying type, so casting an unknown byte is well defined and ends in
    // `default`.
    switch (static_cast<Type>(m.type)) {
        case Type::DiscoverServices: {
            std::vector<std::uint16_t> list;
            for (const auto& s : services_) list.push_back(s.uuid);
            reply(m, Code::Success, dircon::servicesData(list));
            break;
        }
        case Type::DiscoverCharacteristics: {
            const auto uuid = dircon::leadingUuid(m.data);
            const ServiceDef* found = nullptr;
            for (const auto& s : services_)
                if (uuid && s.uuid == *uuid) found = &s;
            // A wrong length is told before an unknown service: 15 bytes give GenericError, 16
            // bytes naming no service here give ServiceNotFound.
            if (m.data.size() != 16 || !found) {
                reply(m, m.data.size() != 16 ? Code::GenericError : Code::ServiceNotFound);
                break;
            }
            std::vector<dircon::CharacteristicEntry> entries;
            for (const auto& c : found->characteristics) entries.push_back({c.uuid, c.props});
            reply(m, Code::Success, dircon::characteristicsData(found->uuid, entries));
            break;
        }
        case Type::Read: {
            const auto uuid = dircon::leadingUuid(m.data);
            if (!uuid || m.data.size() != 16) {
                // A UUID that reads but has bytes after it is GenericError; one too short or
                // without a 16-bit form is CharacteristicNotFound.
                reply(m, uuid ? Code::GenericError : Code::CharacteristicNotFound);
                break;
            }
            if (const auto refused = known(*uuid, dircon::prop::Read)) {
                reply(m, *refused);
                break;
            }
            const auto value = handlers_.read ? handlers_.read(id_, *uuid) : std::nullopt;
            if (!value) {
                reply(m, Code::GenericError);
                break;
            }
            reply(m, Code::Success, dircon::uuidValueData(*uuid, *value));
            break;
        }
        case Type::Write: {
            const auto w = dircon::parseUuidValue(m.data);
            if (!w) {
                reply(m, Code::CharacteristicNotFound);
                break;
            }
            if (const auto refused = known(w->uuid, dircon::prop::Write)) {
                reply(m, *refused);
                break;
            }
            // The ATT code stays on this side: whatever is not kOk, a missing handler included,
            // reaches the client as WriteFailed.
            const std::uint8_t result =
                handlers_.write ? handlers_.write(id_, w->uuid, w->value) : att::kInvalidLength;
            reply(m, result == att::kOk ? Code::Success : Code::WriteFailed, dircon::uuidBytes(w->uuid));
            break;
        }
        case Type::EnableNotifications: {
            const auto e = dircon::parseEnable(m.data);
            if (!e) {
                // With a readable UUID the fault lies in the rest: a size other than 17 or a flag
                // above 1.
                reply(m, dircon::leadingUuid(m.data) ? Code::GenericError : Code::CharacteristicNotFound);
                break;
            }
            if (const auto refused = known(e->first, dircon::prop::Notify | dircon::prop::Indicate)) {
                reply(m, *refused);
                break;
            }
            // `enabled_` changes before the subscribe handler runs, so a first value sent from
            // inside it passes the check in send and follows the response.
            if (e->second) {
                enabled_.insert(e->first);
            } else {
                enabled_.erase(e->first);
            }
            if (handlers_.subscribe) handlers_.subscribe(id_, e->first, e->second);
            reply(m, Code::Success, dircon::uuidBytes(e->first));
            break;
        }
        case Type::Notification:
            break;  // not ours to answer: the reply would look like a notification
        default:
            reply(m, Code::InvalidType);
            break;
    }
    inRequest_ = false;
    // The flag is already down and `held_` emptied by the exchange, so a send made while these go
    // out neither waits nor alters the list being walked.
    for (auto& f : std::exchange(held_, {})) out_(f);
}

}  // namespace ftms
