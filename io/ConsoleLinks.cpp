#include "ConsoleLinks.h"

ConsoleLinks::~ConsoleLinks() {
    closeCurrent();
    retired_.reset();
}

void ConsoleLinks::closeCurrent() {
    ++generation_;  // whatever the old link still reports goes nowhere
    up_ = false;
    lost_ = false;
    if (!link_) return;
    retired_ = std::move(link_);
    retired_->bridge().setReadStringRef({});
    retired_->bridge().setIsConnectingRef({});
    retired_->bridge().setIsDisConnectingRef({});
    retired_->close();
}

void ConsoleLinks::use(std::unique_ptr<ConsoleLink> link) {
    closeCurrent();
    if (!link) return;
    link_ = std::move(link);
    const std::uint64_t gen = generation_;
    link_->setNotice([this, gen](const std::string& key) {
        if (gen == generation_ && onNotice) onNotice(key);
    });
    auto& b = link_->bridge();
    b.setReadStringRef([this, gen](const std::string& frame) {
        if (gen != generation_ || !up_) return;
        if (readMessage_) readMessage_(frame);
    });
    b.setIsConnectingRef([this, gen] {
        if (gen != generation_ || up_ || lost_) return;
        up_ = true;
        note("link up: " + link_->describe());
        if (connecting_) connecting_();
    });
    b.setIsDisConnectingRef([this, gen] {
        if (gen != generation_ || lost_) return;
        lost_ = true;
        up_ = false;
        note("link lost: " + link_->describe());
        if (disconnecting_) disconnecting_();
    });
    note("opening " + link_->describe());
    link_->open();
}

void ConsoleLinks::speakString(const std::string& frame) {
    if (link_ && up_) link_->bridge().speakString(frame);
}

void ConsoleLinks::showDeviceList() {
    if (onShowDeviceList) onShowDeviceList();
}

void ConsoleLinks::hideDeviceList() {
    if (onHideDeviceList) onHideDeviceList();
}

void ConsoleLinks::showMap() {
    if (onShowMap) onShowMap();
}

void ConsoleLinks::deliverMapData(std::string json) {
    // Stored first, so the callback can fetch it with readMapData.
    mapData_ = std::move(json);
    if (readMapData_) readMapData_();
}
