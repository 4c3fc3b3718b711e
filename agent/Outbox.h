// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every live reading waits here until each publisher it is meant for has it acknowledged (an
// MQTT PUBACK, a 2xx from InfluxDB). A new reading is held in memory first; once a second the
// readings of the second before that are still not acknowledged by every publisher go to
// disk, all in one transaction (SQLite in WAL mode), so that a card is not worn by readings
// that were delivered at once. A killed agent thus loses at most the readings of its last two
// seconds that were not acknowledged. The outbox is bounded: past its size the oldest
// readings are dropped and counted per instrument. Storage trouble (a full disk, a directory
// it may not write) is logged once and the outbox tried again now and then; meanwhile what is
// not acknowledged in time is counted as dropped. A damaged file is moved aside, found at
// start or at its first error, and what can still be read from it is taken over.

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
    // the disk is only logged, and the outbox tried again now and then.
    QString open(const QString& dir, int sinks, qint64 maxBytes);
    // Writes what waits and closes the file.
    void close();

    // Adds a reading for every configured sink; returns its id (readings leave in id order,
    // which is the order they were taken in).
    qint64 add(const QString& instrument, const QByteArray& state, const QByteArray& line);
    // Readings still waiting for MQTT of `instrument` after id `after`, oldest first.
    QList<Entry> waitingMqtt(const QString& instrument, qint64 after, int limit);
    // Readings still waiting for InfluxDB, oldest first.
    QList<Entry> waitingInflux(qint64 after, int limit);
    // The sink has it: a reading still in memory never goes to disk for that sink, one on
    // disk is let go with the next write.
    void done(Sink sink, qint64 id);
    // Writes every reading held in memory and what is done, now (at the end, and for tests).
    void flush();

    qint64 waiting() const;  // readings in the outbox, on disk and in memory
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
    // What waits changed under the publishers' feet (a file that could not be opened before
    // can be now, a damaged one was set aside): they read it again from the start, and an
    // id they hold in flight may name another reading now.
    void reread();

  private:
    struct Held {
        qint64 id = 0;
        QString instrument;
        QByteArray state, line;
        int waiting = 0;
    };
    QString attach(QString& fatal);
    bool setUp(QSqlError& error);
    void detach();
    QString setAside(const QString& why);
    qint64 salvage(const QString& damaged);
    bool insert(qint64 id, const QString& instrument, const QByteArray& state,
                const QByteArray& line, int waiting);
    void tick();
    void write(qint64 upTo);
    void dropHeld(qint64 upTo);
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
    QString damage_;  // a reader found the file damaged: set aside at the next write
    QElapsedTimer retryClock_, dropClock_;
    int sinks_ = 0;
    qint64 maxBytes_ = 0;
    qint64 bytes_ = 0;
    // Ids only grow while the agent runs, also when the outbox was empty between readings:
    // the publishers go on from the last id they sent. (SQLite would start again at 1.)
    qint64 lastId_ = 0;
    QHash<QString, qint64> dropped_;
    qint64 droppedUnkept_ = 0;  // while the outbox could not be written, as logged at its end
    QList<Held> held_;          // the newest readings, by id, not on disk yet
    qint64 dueUpTo_ = 0;        // held readings up to this id go to disk at the next tick
    QList<qint64> doneMqtt_, doneInflux_;  // of readings on disk
    QTimer tick_;
};
