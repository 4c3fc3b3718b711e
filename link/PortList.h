// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Maps the scan's port slots (1..16, named "COM3", "//./COM12") to devices.
// Slots go first to the ports given on the command line, then to the
// system's serial ports, USB adapters before built-in ports.

#include <QString>
#include <QStringList>
#include <cstdint>

class PortList {
  public:
    // Whether the scan goes on to the system's ports after the given ones. A service that
    // watches one instrument per port must not probe the others' ports.
    enum class Scan : std::uint8_t { givenThenSystem, givenOnly };

    explicit PortList(const QStringList& givenPorts = {}, Scan scan = Scan::givenThenSystem);

    // Where a port given by name is: a path from the root as it is; any other name in the
    // current folder first, then under /dev; unchanged when it is in neither.
    static QString givenPortPath(const QString& name);

    // Takes the system's port list again (an adapter may have been plugged in).
    void refresh();
    // Every slot goes to `device` alone, until it is chosen again empty: the scan probes only
    // the port the operator picked.
    void choose(const QString& device) { chosen_ = device; }
    const QString& chosen() const { return chosen_; }
    // The ports given by name, as paths or URLs.
    const QStringList& given() const { return given_; }
    // Slot 1 goes to `device` at every refresh while it exists.
    void putFirst(const QString& device) { first_ = device; }
    const QString& first() const { return first_; }
    // Device behind `slot`, empty when there is none.
    QString device(int slot) const;
    QStringList devices() const { return devices_; }

    // Orders device paths: ttyUSB*, ttyACM*, then the rest, each in natural order.
    static QStringList orderSystemPorts(QStringList paths);
    // The /dev/serial/by-id link to `device` (under `byIdDir`), which names an
    // adapter the same whichever ttyUSB number it gets; else `device` itself.
    static QString stableName(const QString& device,
                              const QString& byIdDir = QStringLiteral("/dev/serial/by-id"));
    // The product name the USB adapter behind `device` gives ("FT232R USB UART"); empty for
    // a port that is no USB adapter or that the system does not list.
    static QString adapterName(const QString& device);

  private:
    QStringList given_;
    Scan scan_;
    QStringList devices_;
    QString first_;
    QString chosen_;
};
