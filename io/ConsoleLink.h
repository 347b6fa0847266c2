#pragma once
// One way of reaching a console (Bluetooth LE, RFCOMM, TCP, a demo console). Its bridge carries the
// frames; open() brings the link up and the bridge then calls connecting, or disconnecting when the
// connect fails; close() ends it without a word.

#include <functional>
#include <string>

#include "engine/NativeBridge.h"

class ConsoleLink {
  public:
    virtual ~ConsoleLink() = default;
    virtual engine::NativeBridge& bridge() = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    // What the device picker and the log call it.
    virtual std::string describe() const = 0;
    // A standard machine's link tells what the user should know (the string key of the text).
    virtual void setNotice(std::function<void(const std::string& key)>) {}
};
