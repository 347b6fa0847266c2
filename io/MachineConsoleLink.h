#pragma once
// A standard fitness machine driven as a console, whatever carries its values (Bluetooth LE or the
// network transport): its MachineConsole answers the app's frames and tells what the user should know.

#include <functional>
#include <string>

#include "ConsoleLink.h"
#include "ftms/MachineConsole.h"

class MachineConsoleLink : public ConsoleLink {
  public:
    virtual ftms::MachineConsole& machine() = 0;

    engine::NativeBridge& bridge() override { return machine(); }
    void open() override { machine().connect(); }
    void close() override { machine().close(); }
    void setNotice(std::function<void(const std::string& key)> notice) override {
        machine().onNotice = [notice = std::move(notice)](const ftms::Notice& n) {
            if (notice) notice(n.key);
        };
    }
};
