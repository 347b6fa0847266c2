#pragma once
// The client's side of Direct Connect: a Central over a byte stream. Once the stream is up it
// discovers the services and the fitness machine's characteristics; each request waits for the
// response with its sequence number, notifications (also the control point's indications) come
// with sequence 0. The socket is the transport's; this class only sees bytes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/Loop.h"
#include "ftms/Central.h"
#include "ftms/DirCon.h"

namespace ftms {

class DirConCentral final : public Central {
  public:
    static constexpr std::int64_t kResponseMs = 5000;

    struct Transport {
        std::function<void()> open;  // then streamUp() or streamLost()
        std::function<void(const Bytes&)> send;
        std::function<void()> close;
    };

    DirConCentral(engine::Loop& loop, Transport transport, std::string name);
    ~DirConCentral() override;

    // From the transport.
    void streamUp();
    void received(const std::uint8_t* data, std::size_t size);
    void streamLost();

    void setEvents(CentralEvents events) override { events_ = std::move(events); }
    void connect() override;
    bool has(std::uint16_t characteristic) const override { return found_.count(characteristic) > 0; }
    void read(std::uint16_t characteristic, ReadFn done) override;
    void subscribe(std::uint16_t characteristic, DoneFn done) override;
    void write(std::uint16_t characteristic, const Bytes& value, DoneFn done) override;
    void disconnect() override;
    std::string name() const override { return name_; }

  private:
    using Reply = std::function<void(std::optional<dircon::Message>)>;
    void request(dircon::Type type, Bytes data, Reply reply);
    void handle(const dircon::Message& m);
    void fail();

    engine::Loop& loop_;
    Transport transport_;
    std::string name_;
    CentralEvents events_;
    dircon::Reader reader_;
    bool live_ = false;  // from connect() until the link ends
    bool up_ = false;    // the stream is up
    std::uint8_t seq_ = 0;
    struct Waiting {
        Reply reply;
        engine::TimerId timer;
    };
    std::map<std::uint8_t, Waiting> waiting_;
    std::set<std::uint16_t> found_;
    std::shared_ptr<bool> link_ = std::make_shared<bool>(true);
};

}  // namespace ftms
