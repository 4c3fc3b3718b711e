// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every live reading waits here, on disk, until each publisher it is meant for has it
// acknowledged (an MQTT PUBACK, a 2xx from InfluxDB): SQLite in WAL mode, so a reading
// written survives the agent's kill and restart. The outbox is bounded: past its size the
// oldest readings are dropped and counted per instrument. Storage trouble (a full disk, a
// directory it may not write) is logged once and the outbox tried again now and then; a
// damaged file is moved aside, and what can still be read from it is taken over.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class Outbox : public QObject {
    Q_OBJECT
  public:
    explicit Outbox(QObject* parent = nullptr);
    ~Outbox() override;

    enum Sink : int { Mqtt = 1, Influx = 2 };

    struct Entry {
        qint64 id = 0;
        QString instrument;
        QByteArray state;  // the MQTT state object
        QByteArray line;   // the InfluxDB line
    };

    // Opens or creates outbox.sqlite in `dir`; `sinks` are those configured now (what
    // waited for another is let go). An error text when another agent has it; trouble with
    // the disk is only logged, and the outbox tried again at the next readings.
    QString open(const QString& dir, int sinks, qint64 maxBytes);
    void close();

    // Adds a reading for every configured sink; returns its id (readings leave in id order),
    // 0 when it cannot be written.
    qint64 add(const QString& instrument, const QByteArray& state, const QByteArray& line);
    // Readings still waiting for MQTT of `instrument` after id `after`, oldest first.
    QList<Entry> waitingMqtt(const QString& instrument, qint64 after, int limit);
    // Readings still waiting for InfluxDB, oldest first.
    QList<Entry> waitingInflux(qint64 after, int limit);
    // The sink has it; written with the next flush.
    void done(Sink sink, qint64 id);
    // Writes what is done now; runs by itself shortly after done().
    void flush();

    qint64 waiting() const;  // readings in the outbox
    // Readings of `instrument` that will never reach a publisher they were meant for.
    qint64 dropped(const QString& instrument) const { return dropped_.value(instrument); }
    void countDropped(const QString& instrument, qint64 count);
    qint64 bytes() const { return bytes_; }
    QString path() const { return path_; }
    // Why the outbox cannot be written now; empty when it can.
    const QString& problem() const { return problem_; }

  signals:
    // The bound was reached and the oldest readings of `instrument` went, `count` of them.
    void droppedOldest(const QString& instrument, qint64 count);
    // dropped(instrument) has grown, for whatever reason.
    void droppedChanged(const QString& instrument);

  private:
    QString attach(QString& fatal);
    bool setUp(QSqlError& error);
    void detach();
    qint64 salvage(const QString& damaged);
    qint64 insert(const QString& instrument, const QByteArray& state, const QByteArray& line,
                  int waiting);
    void troubled(const QString& why);
    QString writeProblem() const;
    QString reasonOf(const QSqlError& error) const;
    void dropOldest();

    QString connection_;
    std::unique_ptr<QLockFile> lock_;  // one agent per outbox
    QSqlDatabase db_;
    struct Statements {
        std::optional<QSqlQuery> insert, waitingMqtt, waitingInflux;
    };
    std::unique_ptr<Statements> statements_;
    QString dir_, path_;
    QString problem_;
    QElapsedTimer retryClock_;
    int sinks_ = 0;
    qint64 maxBytes_ = 0;
    qint64 bytes_ = 0;
    // Ids only grow while the agent runs, also when the outbox was empty between readings:
    // the publishers go on from the last id they sent. (SQLite would start again at 1.)
    qint64 lastId_ = 0;
    QHash<QString, qint64> dropped_;
    QList<qint64> doneMqtt_, doneInflux_;
    QTimer flushTimer_;
};
