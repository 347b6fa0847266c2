#pragma once
// A GattServer whose centrals live in the same process: the tests and the headless runner connect
// them, write, read and subscribe for them as a training app would, and see what the machine sent
// each one.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ftms/Bytes.h"
#include "ftms/GattServer.h"

namespace ftms {

class LocalGatt final : public GattServer {
  public:
    struct Sent {
        std::uint16_t characteristic;
        std::string value;  // hex
    };

    void setHandlers(GattHandlers handlers) override { h_ = std::move(handlers); }
    bool start(const std::vector<ServiceDef>& services, const Advertisement& ad, std::string* why) override {
        if (!refusal_.empty()) {
            if (why) *why = refusal_;
            return false;
        }
        services_ = services;
        ad_ = ad;
        started_ = true;
        return true;
    }
    void stop() override { started_ = false; }
    void send(CentralId to, std::uint16_t characteristic, const Bytes& value) override {
        sent_[to].push_back({characteristic, hexText(value)});
    }

    std::string peerName(CentralId c) const override {
        const auto it = names_.find(c);
        return it == names_.end() ? std::string() : it->second;
    }
    void setPeerName(CentralId c, std::string name) { names_[c] = std::move(name); }
    // As a transport that cannot serve (no adapter, the port taken): start says this; empty: serves.
    void refuse(std::string why) { refusal_ = std::move(why); }

    void connect(CentralId c) {
        if (h_.connected) h_.connected(c);
    }
    void disconnect(CentralId c) {
        if (h_.disconnected) h_.disconnected(c);
    }
    void subscribe(CentralId c, std::uint16_t ch, bool on = true) {
        if (h_.subscribe) h_.subscribe(c, ch, on);
    }
    std::optional<std::string> read(CentralId c, std::uint16_t ch) {
        const auto v = h_.read ? h_.read(c, ch) : std::nullopt;
        if (!v) return std::nullopt;
        return hexText(*v);
    }
    // An ATT result; what the machine sent in answer is among the central's notes.
    std::uint8_t write(CentralId c, std::uint16_t ch, const Bytes& value) {
        return h_.write ? h_.write(c, ch, value) : 0x0E;
    }
    // Writes the control point; the indication it got, or "ATT xx".
    std::string writeControl(CentralId c, std::string_view hex) {
        const auto before = sent_[c].size();
        const std::uint8_t att = write(c, uuid::controlPoint, parseHex(hex).value_or(Bytes{}));
        if (att != 0) return "ATT " + hexText({att});
        for (auto i = before; i < sent_[c].size(); ++i)
            if (sent_[c][i].characteristic == uuid::controlPoint) return sent_[c][i].value;
        return "no indication";
    }
    // Everything sent to this central since the last time, oldest first.
    std::vector<Sent> takeAll(CentralId c) { return std::exchange(sent_[c], {}); }
    // What one characteristic sent this central, oldest first, and forgets them.
    std::vector<std::string> take(CentralId c, std::uint16_t ch) {
        std::vector<std::string> out;
        auto& all = sent_[c];
        for (auto it = all.begin(); it != all.end();) {
            if (it->characteristic == ch) {
                out.push_back(it->value);
                it = all.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
    bool started() const { return started_; }
    const std::vector<ServiceDef>& services() const { return services_; }
    const Advertisement& advertisement() const { return ad_; }

  private:
    GattHandlers h_;
    std::vector<ServiceDef> services_;
    Advertisement ad_;
    bool started_ = false;
    std::string refusal_;
    std::map<CentralId, std::vector<Sent>> sent_;
    std::map<CentralId, std::string> names_;
};

}  // namespace ftms
