#pragma once
// A GattServer whose centrals are the test: it connects them, writes, reads and subscribes for
// them as a training app would, and keeps what the machine sent each one.

#include <map>
#include <string>
#include <vector>

#include "ftms/Bytes.h"
#include "ftms/GattServer.h"

class ScriptedGatt final : public ftms::GattServer {
  public:
    struct Sent {
        std::uint16_t characteristic;
        std::string value;  // hex
    };

    void setHandlers(ftms::GattHandlers handlers) override { h_ = std::move(handlers); }
    bool start(const std::vector<ftms::ServiceDef>& services, const ftms::Advertisement& ad, std::string*) override {
        services_ = services;
        ad_ = ad;
        started_ = true;
        return true;
    }
    void stop() override { started_ = false; }
    void send(ftms::CentralId to, std::uint16_t characteristic, const ftms::Bytes& value) override {
        sent_[to].push_back({characteristic, ftms::hexText(value)});
    }

    void connect(ftms::CentralId c) {
        if (h_.connected) h_.connected(c);
    }
    void disconnect(ftms::CentralId c) {
        if (h_.disconnected) h_.disconnected(c);
    }
    void subscribe(ftms::CentralId c, std::uint16_t ch, bool on = true) {
        if (h_.subscribe) h_.subscribe(c, ch, on);
    }
    std::optional<std::string> read(ftms::CentralId c, std::uint16_t ch) {
        const auto v = h_.read ? h_.read(c, ch) : std::nullopt;
        if (!v) return std::nullopt;
        return ftms::hexText(*v);
    }
    // Writes the control point; the indication it got, or "ATT xx".
    std::string write(ftms::CentralId c, std::string_view hex) {
        const auto before = sent_[c].size();
        const std::uint8_t att = h_.write(c, ftms::uuid::controlPoint, *ftms::parseHex(hex));
        if (att != 0) return "ATT " + ftms::hexText({att});
        for (auto i = before; i < sent_[c].size(); ++i)
            if (sent_[c][i].characteristic == ftms::uuid::controlPoint) return sent_[c][i].value;
        return "no indication";
    }
    // What one characteristic sent this central, oldest first, and forgets them.
    std::vector<std::string> take(ftms::CentralId c, std::uint16_t ch) {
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
    const std::vector<ftms::ServiceDef>& services() const { return services_; }
    const ftms::Advertisement& advertisement() const { return ad_; }

  private:
    ftms::GattHandlers h_;
    std::vector<ftms::ServiceDef> services_;
    ftms::Advertisement ad_;
    bool started_ = false;
    std::map<ftms::CentralId, std::vector<Sent>> sent_;
};
