/*
 * Plays a central for a DemoMachine in the same process: requests go to the machine's handlers and
 * notifications come back through events_, both delayed by later(). link_ stands for the current
 * connection; callbacks hold it weakly, so replacing it cancels those still waiting.
 */
#include "machine/LocalCentral.h"

namespace sim {

LocalCentral::LocalCentral(engine::Loop& loop, DemoMachine& machine)
    : loop_(loop), machine_(machine), h_(machine.handlers()) {
    machine_.setSend([this](ftms::CentralId, std::uint16_t ch, const ftms::Bytes& value) {
        later([this, ch, value] {
            if (up_ && events_.notified) events_.notified(ch, value);
        });
    });
}

// The machine may live on, and its send function captures this.
LocalCentral::~LocalCentral() {
    machine_.setSend({});
}

void LocalCentral::later(std::function<void()> fn) {
    loop_.after(kDelayMs, [link = std::weak_ptr<bool>(link_), fn = std::move(fn)] {
        if (link.lock()) fn();
    });
}

// Dropping the old link first also cancels a connect still waiting, so two quick calls give one
// ready.
void LocalCentral::connect() {
    disconnect();
    later([this] {
        up_ = true;
        h_.connected(kId);
        if (events_.ready) events_.ready();
    });
}

bool LocalCentral::has(std::uint16_t characteristic) const {
    return ftms::findCharacteristic(machine_.services(), characteristic) != nullptr;
}

void LocalCentral::read(std::uint16_t characteristic, ReadFn done) {
    later([this, characteristic, done = std::move(done)] { done(h_.read(kId, characteristic)); });
}

void LocalCentral::subscribe(std::uint16_t characteristic, DoneFn done) {
    later([this, characteristic, done = std::move(done)] {
        h_.subscribe(kId, characteristic, true);
        // Success means that the machine lists the characteristic.
        done(has(characteristic));
    });
}

void LocalCentral::write(std::uint16_t characteristic, const ftms::Bytes& value, DoneFn done) {
    later([this, characteristic, value, done = std::move(done)] {
        done(h_.write(kId, characteristic, value) == ftms::att::kOk);
    });
}

void LocalCentral::disconnect() {
    link_ = std::make_shared<bool>(true);  // nothing of the old link is reported
    if (!up_) return;
    up_ = false;
    h_.disconnected(kId);
}

void LocalCentral::dropLink() {
    if (!up_) return;
    disconnect();
    // Booked on the new link_ that disconnect() has just made; on the old one it would never fire.
    // A connect() or disconnect() before it runs cancels it.
    loop_.after(0, [this, link = std::weak_ptr<bool>(link_)] {
        if (link.lock() && events_.failed) events_.failed();
    });
}

}  // namespace sim
