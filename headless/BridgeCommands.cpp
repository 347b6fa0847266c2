/*
 * Carries out the text that follows a script's bridge command as calls on an in-process GATT link.
 * A non-empty line other than disconnect first passes through ready(), which starts the bridge and
 * joins the app on demand, so a script need not say connect first. A returned string is the error
 * for the caller to report; nullopt means the command was carried out and its results are in the
 * stream.
 */
#include "BridgeCommands.h"

#include <ostream>
#include <vector>

#include "App.h"

namespace {

std::vector<std::string> split(std::string_view line) {
    std::vector<std::string> out;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) out.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

}  // namespace

// The bridge starts at the first command, once a console is connected.
std::optional<std::string> BridgeCommands::ready() {
    if (!bridge_) bridge_ = std::make_unique<bridge::TrainingBridge>(app_, gatt_);
    if (!bridge_->running()) {
        std::string why;
        if (!bridge_->start(&why)) return why;
        // A newly started bridge needs the app joined and subscribed again, even if it was
        // connected before the bridge stopped.
        connected_ = false;
    }
    if (!connected_) connect();
    return std::nullopt;
}

// Subscribes right after connecting, so a script that disconnects and reconnects has its
// notifications and indications back without asking.
void BridgeCommands::connect() {
    gatt_.connect(app1_);
    for (const auto& service : gatt_.services())
        for (const auto& c : service.characteristics)
            if (c.props & (ftms::dircon::prop::Notify | ftms::dircon::prop::Indicate))
                gatt_.subscribe(app1_, c.uuid);
    connected_ = true;
}

std::optional<std::string> BridgeCommands::run(std::string_view line, std::ostream& out) {
    const auto w = split(line);
    const std::string usage =
        "usage: bridge write UUID HEX | read UUID | notes [UUID] | connect | disconnect";
    if (w.empty()) return usage;
    const std::string& what = w[0];
    if (what == "disconnect") {
        if (connected_) gatt_.disconnect(app1_);
        connected_ = false;
        return std::nullopt;
    }
    // This comes before the command word is checked, so even an unknown command starts the bridge
    // before it gets the usage text.
    if (auto problem = ready()) return problem;
    if (what == "connect") return std::nullopt;

    // Stays empty for a bare notes, which then takes from every characteristic.
    std::optional<std::uint16_t> uuid;
    if (w.size() >= 2) {
        uuid = ftms::parseUuid16(w[1]);
        if (!uuid) return "not a UUID: " + w[1];
    }
    if (what == "write" && w.size() == 3 && uuid) {
        const auto value = ftms::parseHex(w[2]);
        if (!value) return "not hex: " + w[2];
        // A refusal is a result to print, not a script error: the line still succeeds.
        if (const std::uint8_t att = gatt_.write(app1_, *uuid, *value); att != 0)
            out << "bridge: " << ftms::uuidText(*uuid) << " " << w[2] << " refused, ATT "
                << ftms::hexText({att}) << "\n";
        return std::nullopt;
    }
    if (what == "read" && w.size() == 2 && uuid) {
        const auto value = gatt_.read(app1_, *uuid);
        out << "bridge: " << ftms::uuidText(*uuid) << " = " << value.value_or("(not readable)") << "\n";
        return std::nullopt;
    }
    if (what == "notes" && w.size() <= 2) {
        if (uuid) {
            for (const auto& v : gatt_.take(app1_, *uuid))
                out << "bridge: " << ftms::uuidText(*uuid) << " " << v << "\n";
        } else {
            for (const auto& s : gatt_.takeAll(app1_))
                out << "bridge: " << ftms::uuidText(s.characteristic) << " " << s.value << "\n";
        }
        return std::nullopt;
    }
    return usage;
}
