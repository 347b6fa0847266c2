#pragma once
// What the console link on a Bluetooth serial port needs of its socket, so that its logic runs the
// same over QtBluetooth and over a scripted socket. Events come later, on the event loop; after
// abort() a socket reports nothing more of that connection.

#include <QByteArray>
#include <QString>
#include <functional>

struct SerialSocketEvents {
    std::function<void()> connected;
    std::function<void(const QByteArray& bytes)> received;
    // A failed connect, an error, or the peer gone.
    std::function<void()> ended;
};

class SerialSocket {
  public:
    virtual ~SerialSocket() = default;
    virtual void setEvents(SerialSocketEvents events) = 0;
    // To the peer's serial port service.
    virtual void connectToPeer() = 0;
    // False when the socket is not connected.
    virtual bool write(const QByteArray& bytes) = 0;
    virtual void abort() = 0;
    // The peer's name, or its address when it has none.
    virtual QString peerName() const = 0;
};
