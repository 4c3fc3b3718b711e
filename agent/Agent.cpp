// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/Agent.h"

#include <QFile>

#include "agent/AgentLog.h"
#include "agent/Payloads.h"
#include "session/SessionTexts.h"

// Runs one polling session per configured instrument and sends its live readings on to MQTT and
// InfluxDB through a shared on-disk outbox. start() reads the secrets, opens the outbox, then
// builds each Instrument with its session, publisher and energy store before it starts the
// publishers. From then on the event loop drives everything: a reading enters take(), which
// updates the energy totals, writes to the outbox and only then tells the publishers. stop()
// undoes this in the order the references between the parts demand. The signal handlers hold
// references into instruments_, so its entries must stay where they are while sessions run.
Agent::Agent(AgentConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {
    connect(&outbox_, &Outbox::droppedOldest, this, [this](const QString& name, qint64 count) {
        AgentLog::warning(
            QStringLiteral("outbox %1 is full (%2 MB): dropped the %3 oldest readings "
                           "of %4, %5 in all")
                .arg(outbox_.path())
                .arg(config_.maxOutboxBytes / 1048576.0, 0, 'f', 1)
                .arg(count)
                .arg(name)
                .arg(outbox_.dropped(name)));
    });
    // The drop count is part of what an instrument's publisher tells the broker, so a change is
    // published at once. While start() is still opening the outbox instruments_ has no entries
    // yet, and the loop finds nothing.
    connect(&outbox_, &Outbox::droppedChanged, this, [this](const QString& name) {
        for (const auto& instrument : instruments_)
            if (instrument->config.name == name && instrument->mqtt)
                instrument->mqtt->publishDetails();
    });
}

// After an explicit stop() this second call finds no instruments and no InfluxDB writer left, and
// only closes the outbox again.
Agent::~Agent() {
    stop();
}

// The secrets come first, so that an unreadable file ends the start before the outbox is open or a
// port is in use. Each read is skipped once error is set, which keeps the first reason.
QString Agent::start() {
    QString password, token, error;
    if (!config_.mqtt.passwordFile.isEmpty())
        password =
            readSecretFile(config_.mqtt.passwordFile, QStringLiteral("the MQTT password"), error);
    if (error.isEmpty() && !config_.influx.tokenFile.isEmpty())
        token =
            readSecretFile(config_.influx.tokenFile, QStringLiteral("the InfluxDB token"), error);
    // The writer takes a single secret, so the 1.x password travels in the same variable as the
    // 2.x token; if both files are named, the password replaces the token.
    if (error.isEmpty() && !config_.influx.passwordFile.isEmpty())
        token = readSecretFile(config_.influx.passwordFile, QStringLiteral("the InfluxDB password"),
                               error);
    if (!error.isEmpty()) return error;
    // A bit mask: with both publishers configured it is Outbox::Mqtt | Outbox::Influx, with one of
    // them just that bit.
    const int sinks = (config_.mqtt.enabled() ? Outbox::Mqtt : 0) |
                      (config_.influx.enabled() ? Outbox::Influx : 0);
    if (QString why =
            outbox_.open(AgentConfigFile::stateDir(config_), sinks, config_.maxOutboxBytes);
        !why.isEmpty())
        return why;
    if (const qint64 waiting = outbox_.waiting(); waiting > 0)
        AgentLog::info(QStringLiteral("outbox %1: %2 readings from before wait to be sent")
                           .arg(outbox_.path())
                           .arg(waiting));
    if (config_.influx.enabled())
        influx_ = std::make_unique<InfluxWriter>(config_.influx, token, outbox_);
    for (const InstrumentConfig& config : std::as_const(config_.instruments)) {
        // On the heap, because the handlers below keep a reference to it: when instruments_ grows,
        // only the pointers move.
        auto instrument = std::make_unique<Instrument>();
        instrument->config = config;
        // Only its own port: the system's other ports may be other instruments of this agent.
        instrument->session =
            std::make_unique<PortInstrument>(QStringList{config.port}, PortList::Scan::givenOnly);
        if (config_.mqtt.enabled()) {
            instrument->mqtt = std::make_unique<MqttPublisher>(
                config_.mqtt, password, Payload::topicPrefix(config.site, config.name), config.name,
                outbox_);
            if (config_.mqtt.discovery)
                // The retired ones first: Home Assistant frees their entity ids before the
                // new configs ask for them.
                instrument->mqtt->setDiscovery(
                    Payload::retiredDiscoveryConfigs(config.site, config.name) +
                    Payload::discoveryConfigs(config.site, config.name, config.wiring));
        }
        instrument->energyStore =
            std::make_unique<EnergyStore>(QStringLiteral("%1/%2.energy")
                                              .arg(AgentConfigFile::stateDir(config_),
                                                   Payload::nodeId(config.site, config.name)));
        // Needs energyStore from the step above, and comes before polling so that the first
        // reading adds to the loaded totals instead of having them set over it.
        loadEnergy(*instrument);
        Instrument& ref = *instrument;
        PortInstrument& session = *ref.session;
        // The agent shows no records: every tick of the poll is a live reading.
        session.link.pollsRecordCount = false;
        session.pauseByHoldingWrites();
        session.pollLive(config.wiring);
        connect(&session.instrument, &InstrumentSession::liveReading, this,
                [this, &ref](const LiveReading& reading) { take(ref, reading); });
        connect(&session.instrument, &InstrumentSession::healthChanged, this,
                [&ref](LinkHealth was, LinkHealth now, const PortNote& note) {
                    const bool answers = now == LinkHealth::Connected;
                    if (ref.mqtt) ref.mqtt->setAvailable(answers);
                    // What the instrument did while unheard is not guessed.
                    if (!answers) ref.energy.interrupt();
                    const QString hint = SessionText::portHint(note);
                    // The first contact after LinkHealth::Searching is told as "answers on ...", a
                    // return from another state as "answers on ... again".
                    if (answers)
                        AgentLog::info(QStringLiteral("%1: the instrument answers on %2%3")
                                           .arg(ref.config.name, hint,
                                                was == LinkHealth::Searching
                                                    ? QString()
                                                    : QStringLiteral(" again")));
                    else
                        AgentLog::warning(QStringLiteral("%1: %2").arg(ref.config.name, hint));
                });
        instruments_.push_back(std::move(instrument));
    }
    connect(&outbox_, &Outbox::reread, this, [this] {
        for (const auto& instrument : instruments_)
            if (instrument->mqtt) instrument->mqtt->reread();
        if (influx_) influx_->reread();
    });
    // Publishers start only after the loop has built all instruments and reread is connected, so a
    // reread signal reaches each of them.
    for (const auto& instrument : instruments_)
        if (instrument->mqtt) instrument->mqtt->start();
    if (influx_) influx_->start();
    // A line that garbles frames loses readings the outbox never sees: told once a minute.
    connect(&frameWatch_, &QTimer::timeout, this, &Agent::tellRefusedFrames);
    frameWatch_.start(60000);
    AgentLog::info(QStringLiteral("polling %1 instruments; outbox %2")
                       .arg(instruments_.size())
                       .arg(outbox_.path()));
    return {};
}

// Reaches only publishers that exist, so a call before start() changes nothing.
void Agent::setRetryMs(int ms) {
    for (const auto& instrument : instruments_)
        if (instrument->mqtt) instrument->mqtt->setRetryMs(ms);
    if (influx_) influx_->setRetryMs(ms);
}

void Agent::loadEnergy(Instrument& instrument) {
    EnergyStore& store = *instrument.energyStore;
    EnergyTotals totals;
    if (const QString why = store.load(totals); !why.isEmpty()) {
        // Kept for whoever wants the old counts back; Home Assistant takes the new start
        // as a meter that was reset.
        const QString aside = store.path() + QStringLiteral(".damaged");
        // QFile::rename() does not overwrite, so an older .damaged file has to go first; only the
        // latest damaged file is kept.
        QFile::remove(aside);
        QFile::rename(store.path(), aside);
        AgentLog::warning(QStringLiteral("%1: %2; its energy counters start again from zero, "
                                         "the old file is %3")
                              .arg(instrument.config.name, why, aside));
    }
    instrument.energy.setTotals(totals);
    // What was loaded counts as kept: if the first save fails, readings carry these counts.
    instrument.kept = totals;
}

// Saves the running totals and moves kept forward only when that worked, so kept never runs ahead
// of the file.
void Agent::keepEnergy(Instrument& instrument) {
    const QString why = instrument.energyStore->save(instrument.energy.totals());
    // Restarted after a failure too, so a full disk is tried about once a second and not with each
    // reading.
    instrument.keptAt.start();
    if (why.isEmpty()) instrument.kept = instrument.energy.totals();
    // Only a change of the reason is logged: ten failures with the same text give one warning, and
    // the first success after them one "again" line.
    if (why == instrument.energyProblem) return;
    if (why.isEmpty())
        AgentLog::info(QStringLiteral("%1: energy counters are kept in %2 again")
                           .arg(instrument.config.name, instrument.energyStore->path()));
    else
        AgentLog::warning(QStringLiteral("%1: energy counters cannot be kept: %2; readings "
                                         "carry the counts last kept until they can")
                              .arg(instrument.config.name, why));
    instrument.energyProblem = why;
}

void Agent::tellRefusedFrames() {
    for (const auto& instrument : instruments_) {
        const SessionCounts counts = instrument->session->instrument.counts();
        // Widened before the addition, so that the sum is made in 64 bits.
        const qint64 refused = qint64(counts.badCrc) + counts.droppedByShape;
        // Both numbers count from the start, and the difference is what is new. With 5 told
        // before, 6 bad CRCs and 2 wrong shapes make 8, so 3 more are told; without new ones the
        // log stays quiet.
        if (refused == instrument->refusedFrames) continue;
        AgentLog::warning(
            QStringLiteral("%1: the line gave %2 more frames that were refused, %3 since "
                           "the start (%4 for their CRC, %5 not the shape of the answer "
                           "asked for)")
                .arg(instrument->config.name)
                .arg(refused - instrument->refusedFrames)
                .arg(refused)
                .arg(counts.badCrc)
                .arg(counts.droppedByShape));
        instrument->refusedFrames = refused;
        if (instrument->mqtt) instrument->mqtt->setRefusedFrames(refused);
    }
}

// The order matters: the totals grow and are perhaps saved before the payloads are built from
// kept, and the outbox has the reading before a publisher hears of it, since offer() needs the id
// that add() returns.
void Agent::take(Instrument& instrument, const LiveReading& reading) {
    const InstrumentConfig& config = instrument.config;
    instrument.energy.add(reading.receivedAt, reading.readings);
    // The first reading saves at once, as keptAt is not yet running. With readings at 0, 400 and
    // 1100 ms, the first and third save, and the second carries the counts of the first.
    if (!instrument.keptAt.isValid() || instrument.keptAt.elapsed() >= 1000) keepEnergy(instrument);
    const EnergyTotals& energy = instrument.kept;
    // Only what a configured publisher sends: the outbox holds nothing for the others.
    const QByteArray state = instrument.mqtt
                                 ? Payload::stateJson(reading.receivedAt, reading.readings, &energy)
                                 : QByteArray("");
    const QByteArray line = influx_
                                ? Payload::influxLine(config.site, config.name, reading.receivedAt,
                                                      reading.readings, &energy)
                                : QByteArray("");
    const qint64 id = outbox_.add(config.name, state, line);
    ++instrument.readings;
    emit queued(config.name, reading);
    if (instrument.mqtt) instrument.mqtt->offer(id, state);
    if (influx_) influx_->offered();
}

// Totals are saved before clear() destroys their stores, and the publishers, which were given
// outbox_, are gone before it closes. An instrument that never gave a reading has no running
// keptAt and nothing new to save.
void Agent::stop() {
    frameWatch_.stop();
    for (const auto& instrument : instruments_) {
        if (instrument->mqtt) instrument->mqtt->stop();
        if (instrument->keptAt.isValid()) keepEnergy(*instrument);
    }
    instruments_.clear();
    influx_.reset();
    outbox_.close();
}
