#pragma once
// A console on the network (the console simulator's server, or a serial-to-network bridge).

#include <QString>

#include "ConsoleLink.h"
#include "TcpConsoleLink.h"

class TcpLink final : public ConsoleLink {
  public:
    TcpLink(engine::Loop& loop, QString host, quint16 port)
        : link_(loop), host_(std::move(host)), port_(port) {}
    engine::NativeBridge& bridge() override { return link_; }
    void open() override { link_.open(host_, port_); }
    void close() override { link_.close(); }
    std::string describe() const override { return (host_ + ':' + QString::number(port_)).toStdString(); }

  private:
    TcpConsoleLink link_;
    QString host_;
    quint16 port_;
};
