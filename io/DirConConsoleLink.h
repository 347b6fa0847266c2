#pragma once
// A standard fitness machine over the network transport (Direct Connect over TCP), driven as a
// console: the socket is ours, the protocol is the core's (DirConCentral), and the app's frames are
// answered by a MachineConsole.

#include <QString>
#include <QTcpSocket>

#include "MachineConsoleLink.h"
#include "ftms/DirConCentral.h"

class DirConConsoleLink final : public MachineConsoleLink {
  public:
    DirConConsoleLink(engine::Loop& loop, QString host, quint16 port);
    ~DirConConsoleLink() override;

    ftms::MachineConsole& machine() override { return machine_; }
    std::string describe() const override;

  private:
    QTcpSocket socket_;
    QString host_;
    quint16 port_;
    ftms::DirConCentral central_;
    ftms::MachineConsole machine_;
};
