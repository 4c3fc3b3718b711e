// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Port menu: the serial ports present, by their stable names with their adapters, and the
// ports given by name. The port picked is the only one the scan probes for this run; "Any port"
// returns to all of them.

#include <QObject>
#include <QStringList>
#include <functional>

class InstrumentSession;
class QMenu;
class SerialComm;

class PortMenu : public QObject {
    Q_OBJECT
  public:
    PortMenu(QMenu* menu, SerialComm& comm, InstrumentSession& session);

    // The ports the menu offers: those given by name, then the system's by their stable names.
    QStringList offered() const;
    // Probes only `port` from now on (empty: every port), leaving an instrument on another.
    void choose(const QString& port);

    // What the chosen port answered while no instrument is connected; the menu shows it under
    // the port.
    std::function<QString()> answer;

  signals:
    void chosen(const QString& port);
    // "Details…": the status bar's texts whole.
    void detailsRequested();

  private:
    void fill();

    QMenu* menu_;
    SerialComm& comm_;
    InstrumentSession& session_;
};
