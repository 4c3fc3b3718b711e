// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// korvane-agent's core: one session per instrument in one event loop, every confirmed live
// reading into the outbox, and from there to the MQTT broker (one connection per instrument,
// for its own last will) and to InfluxDB. Each instrument's energy counters grow with its
// readings and are kept in the state directory up to once a second; a reading carries the
// counts last kept, so that what was published is never more than a restart finds.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "agent/AgentConfig.h"
#include "agent/Energy.h"
#include "agent/InfluxWriter.h"
#include "agent/MqttPublisher.h"
#include "agent/Outbox.h"
#include "session/PortInstrument.h"

class Agent : public QObject {
    Q_OBJECT
  public:
    explicit Agent(AgentConfig config, QObject* parent = nullptr);
    ~Agent() override;

    // Opens the outbox, reads the secrets and starts every session and publisher; an error
    // text the operator can act on, empty on success.
    QString start();
    // Says "offline" to the broker and closes the outbox.
    void stop();

    struct Instrument {
        InstrumentConfig config;
        std::unique_ptr<PortInstrument> session;
        std::unique_ptr<MqttPublisher> mqtt;
        qint64 readings = 0;
        EnergyMeter energy;
        std::unique_ptr<EnergyStore> energyStore;  // its counters in the state directory
        EnergyTotals kept;                         // as last kept there, what readings carry
        QElapsedTimer keptAt;
        QString energyProblem;     // why they cannot be kept, as last logged
        qint64 refusedFrames = 0;  // as last told
    };
    const std::vector<std::unique_ptr<Instrument>>& instruments() const { return instruments_; }
    Outbox& outbox() { return outbox_; }
    InfluxWriter* influx() { return influx_.get(); }
    // First wait before a publisher tries again (tests shorten it).
    void setRetryMs(int ms);
    // How often frames the line refused are looked for and told (tests shorten it).
    void setFrameWatchMs(int ms) { frameWatch_.setInterval(ms); }

  signals:
    // A live reading was taken and put in the outbox.
    void queued(const QString& instrument, const LiveReading& reading);

  private:
    void take(Instrument& instrument, const LiveReading& reading);
    void loadEnergy(Instrument& instrument);
    void keepEnergy(Instrument& instrument);
    void tellRefusedFrames();

    AgentConfig config_;
    Outbox outbox_;
    std::unique_ptr<InfluxWriter> influx_;
    std::vector<std::unique_ptr<Instrument>> instruments_;
    QTimer frameWatch_;
};
