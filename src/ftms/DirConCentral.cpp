/*
 * Runs one client connection as requests matched to responses by sequence number. connect opens
 * the transport, streamUp starts the two discoveries, and `ready` fires once the characteristics
 * are in `found_`. Bytes from received are cut into messages, and each either goes out as a
 * notification or settles an entry of `waiting_`. Every way a link ends goes through disconnect,
 * which replaces `link_`, so code holding a weak pointer to the old one can tell that its link is
 * over.
 */
#include "ftms/DirConCentral.h"

#include <algorithm>
#include <utility>

namespace ftms {

using dircon::Code;
using dircon::Type;

DirConCentral::DirConCentral(engine::Loop& loop, Transport transport, std::string name)
    : loop_(loop), transport_(std::move(transport)), name_(std::move(name)) {}

DirConCentral::~DirConCentral() {
    // The timers capture `this`, so none may outlive the object.
    for (auto& [seq, w] : waiting_) loop_.cancel(w.timer);
}

void DirConCentral::connect() {
    // Ends an earlier link first. `live_` is set before open() so that a transport answering from
    // inside the call is not ignored by streamUp or streamLost.
    disconnect();
    live_ = true;
    if (transport_.open) transport_.open();
}

void DirConCentral::disconnect() {
    // The old token expires here, which stops the loop in received and disarms timeouts of the old
    // link.
    link_ = std::make_shared<bool>(true);
    for (auto& [seq, w] : waiting_) loop_.cancel(w.timer);
    // Requests still waiting are dropped without their reply being called.
    waiting_.clear();
    found_.clear();
    reader_ = {};
    // `live_` is cleared before close(), so a streamLost coming from inside it is not reported as
    // a failure. A second disconnect closes nothing.
    const bool live = live_;
    live_ = up_ = false;
    if (live && transport_.close) transport_.close();
}

void DirConCentral::streamUp() {
    if (!live_) return;
    up_ = true;
    request(Type::DiscoverServices, {}, [this](std::optional<dircon::Message> m) {
        const auto services = m ? dircon::parseServices(m->data) : std::nullopt;
        if (!services ||
            std::find(services->begin(), services->end(), uuid::fitnessMachine) == services->end()) {
            fail();
            return;
        }
        request(Type::DiscoverCharacteristics, dircon::uuidBytes(uuid::fitnessMachine),
                [this](std::optional<dircon::Message> c) {
                    const auto list = c ? dircon::parseCharacteristics(c->data) : std::nullopt;
                    if (!list) {
                        fail();
                        return;
                    }
                    for (const auto& e : list->characteristics) found_.insert(e.uuid);
                    if (events_.ready) events_.ready();
                });
    });
}

void DirConCentral::received(const std::uint8_t* data, std::size_t size) {
    reader_.feed(data, size);
    // A handler may disconnect or even connect again, and then the remaining messages and the
    // reader's state no longer belong to this link.
    const auto link = std::weak_ptr<bool>(link_);
    while (auto m = reader_.next()) {
        handle(*m);
        if (!link.lock()) return;  // the link ended inside a handler
    }
    if (reader_.broken()) fail();
}

void DirConCentral::streamLost() {
    if (!live_) return;  // told already, or ended by us
    fail();
}

void DirConCentral::fail() {
    // The state is clean before the event goes out, so its handler may call connect at once.
    disconnect();
    if (events_.failed) events_.failed();
}

void DirConCentral::handle(const dircon::Message& m) {
    // Told apart by type, not by sequence number, so a notification never settles a request.
    if (m.type == static_cast<std::uint8_t>(Type::Notification)) {
        if (const auto v = dircon::parseUuidValue(m.data); v && events_.notified)
            events_.notified(v->uuid, v->value);
        return;
    }
    const auto it = waiting_.find(m.seq);
    if (it == waiting_.end()) return;  // a response to nothing asked, or asked too long ago
    // The entry is taken out before the reply runs, since the reply may send a new request or
    // disconnect and so change `waiting_`.
    Waiting w = std::move(it->second);
    waiting_.erase(it);
    loop_.cancel(w.timer);
    // An error code reaches the caller as absent, just as a timeout does.
    w.reply(m.code == static_cast<std::uint8_t>(Code::Success) ? std::optional(m) : std::nullopt);
}

void DirConCentral::request(Type type, Bytes data, Reply reply) {
    if (!up_) {
        // The refusal comes through the loop, so the caller's callback does not run inside its own
        // call.
        loop_.after(0, [reply = std::move(reply)] { reply(std::nullopt); });
        return;
    }
    // Sequence numbers wrap; one still waiting is never reused.
    do {
        ++seq_;
    } while (waiting_.count(seq_));
    const std::uint8_t seq = seq_;
    // A timeout fails this request alone and leaves the link up; during discovery the reply itself
    // then calls fail.
    const engine::TimerId timer = loop_.after(kResponseMs, [this, seq, link = std::weak_ptr<bool>(link_)] {
        if (!link.lock()) return;
        const auto it = waiting_.find(seq);
        if (it == waiting_.end()) return;
        Reply r = std::move(it->second.reply);
        waiting_.erase(it);
        r(std::nullopt);
    });
    // Stored before sending, so a response that arrives during send() finds its entry.
    waiting_[seq] = {std::move(reply), timer};
    transport_.send(dircon::encode({static_cast<std::uint8_t>(type), seq, 0, std::move(data)}));
}

void DirConCentral::read(std::uint16_t characteristic, ReadFn done) {
    request(Type::Read, dircon::uuidBytes(characteristic),
            [characteristic, done = std::move(done)](std::optional<dircon::Message> m) {
                const auto v = m ? dircon::parseUuidValue(m->data) : std::nullopt;
                // A response naming another characteristic counts as a failed read.
                done(v && v->uuid == characteristic ? std::optional(v->value) : std::nullopt);
            });
}

void DirConCentral::subscribe(std::uint16_t characteristic, DoneFn done) {
    request(Type::EnableNotifications, dircon::enableData(characteristic, true),
            [done = std::move(done)](std::optional<dircon::Message> m) { done(m.has_value()); });
}

void DirConCentral::write(std::uint16_t characteristic, const Bytes& value, DoneFn done) {
    request(Type::Write, dircon::uuidValueData(characteristic, value),
            [done = std::move(done)](std::optional<dircon::Message> m) { done(m.has_value()); });
}

}  // namespace ftms
