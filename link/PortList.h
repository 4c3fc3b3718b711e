#pragma once

// Maps the scan's port slots (1..16, named "COM3", "//./COM12") to devices.
// Slots go first to the ports given on the command line, then to the
// system's serial ports, USB adapters before built-in ports.

#include <QString>
#include <QStringList>

class PortList {
  public:
    explicit PortList(QStringList givenPorts = {}) : given_(std::move(givenPorts)) {}

    // Takes the system's port list again (an adapter may have been plugged in).
    void refresh();
    // Device behind `slot`, empty when there is none.
    QString device(int slot) const;
    QStringList devices() const { return devices_; }

    // 3 for "COM3", 12 for "//./COM12", 0 for anything else.
    static int slotFromCommName(const QString& commName);
    // Orders device paths: ttyUSB*, ttyACM*, then the rest, each in natural order.
    static QStringList orderSystemPorts(QStringList paths);

  private:
    QStringList given_;
    QStringList devices_;
};
