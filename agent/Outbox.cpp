// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/Outbox.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// What a row costs besides its payloads, roughly: the id, the instrument, the index entries.
constexpr qint64 kRowOverhead = 64;

QString sqlError(const QSqlQuery& query) {
    return query.lastError().text();
}

}  // namespace

Outbox::Outbox(QObject* parent) : QObject(parent) {
    connection_ = QStringLiteral("outbox-%1").arg(reinterpret_cast<quintptr>(this));
    flushTimer_.setSingleShot(true);
    // Acknowledgements are written in runs, a second's at a time (a commit costs more than the
    // rows in it); one written late is at worst sent again after a crash, which QoS 1 and
    // InfluxDB allow.
    flushTimer_.setInterval(1000);
    connect(&flushTimer_, &QTimer::timeout, this, &Outbox::flush);
}

Outbox::~Outbox() {
    close();
}

QString Outbox::open(const QString& dir, int sinks, qint64 maxBytes) {
    if (!QDir().mkpath(dir))
        return QStringLiteral(
                   "cannot make the state directory %1 (give a writable one with "
                   "--state-dir or state-dir in [agent])")
            .arg(dir);
    lock_ = std::make_unique<QLockFile>(QDir(dir).filePath(QStringLiteral("outbox.lock")));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        lock_->getLockInfo(&pid, &host, &app);
        lock_.reset();
        return QStringLiteral(
                   "the outbox in %1 is in use by another agent (process %2); give "
                   "each agent a state directory of its own")
            .arg(dir)
            .arg(pid);
    }
    sinks_ = sinks;
    maxBytes_ = maxBytes;
    path_ = QDir(dir).filePath(QStringLiteral("outbox.sqlite"));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db_.setDatabaseName(path_);
    if (!db_.open())
        return QStringLiteral("cannot open the outbox %1: %2").arg(path_, db_.lastError().text());
    QSqlQuery query(db_);
    // WAL with synchronous NORMAL: a commit is in the log before it returns, so a killed
    // agent loses nothing; only a power cut may cost the last commits. The file is this
    // agent's alone (the lock file above), so SQLite need not lock it at every commit.
    for (const char* statement : {
             "PRAGMA locking_mode=EXCLUSIVE",
             "PRAGMA journal_mode=WAL",
             "PRAGMA synchronous=NORMAL",
             "PRAGMA busy_timeout=2000",
             "CREATE TABLE IF NOT EXISTS reading (id INTEGER PRIMARY KEY, "
             "instrument TEXT NOT NULL, state BLOB NOT NULL, line BLOB NOT NULL, "
             "waiting INTEGER NOT NULL, bytes INTEGER NOT NULL)",
             "CREATE INDEX IF NOT EXISTS mqtt_waiting ON reading (instrument, id) "
             "WHERE (waiting & 1) != 0",
             "CREATE INDEX IF NOT EXISTS influx_waiting ON reading (id) WHERE (waiting & 2) != 0",
         }) {
        if (!query.exec(QString::fromLatin1(statement)))
            return QStringLiteral("cannot use the outbox %1: %2").arg(path_, sqlError(query));
    }
    // What waited only for a publisher that is no longer configured has nowhere to go.
    query.prepare(
        QStringLiteral("UPDATE reading SET waiting = waiting & ? WHERE (waiting & ?) "
                       "!= 0"));
    query.addBindValue(sinks);
    query.addBindValue(~sinks & (Mqtt | Influx));
    if (!query.exec() || !query.exec(QStringLiteral("DELETE FROM reading WHERE waiting = 0")) ||
        !query.exec(QStringLiteral("SELECT COALESCE(SUM(bytes), 0), COALESCE(MAX(id), 0) FROM "
                                   "reading")) ||
        !query.next())
        return QStringLiteral("cannot use the outbox %1: %2").arg(path_, sqlError(query));
    bytes_ = query.value(0).toLongLong();
    lastId_ = query.value(1).toLongLong();
    // An outbox of an earlier version numbered its readings itself: go on above its count.
    if (query.exec(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'reading'")) &&
        query.next())
        lastId_ = std::max(lastId_, query.value(0).toLongLong());
    query.finish();
    // Prepared once: parsing them again at every reading would cost more than running them.
    statements_ = std::make_unique<Statements>();
    const auto prepare = [this](std::optional<QSqlQuery>& query, const char* sql) {
        query.emplace(db_);
        query->setForwardOnly(true);
        return query->prepare(QString::fromLatin1(sql));
    };
    if (!prepare(statements_->insert,
                 "INSERT INTO reading (id, instrument, state, line, waiting, "
                 "bytes) VALUES (?, ?, ?, ?, ?, ?)") ||
        !prepare(statements_->waitingMqtt,
                 "SELECT id, state FROM reading WHERE instrument = ? AND "
                 "(waiting & 1) != 0 AND id > ? ORDER BY id LIMIT ?") ||
        !prepare(statements_->waitingInflux,
                 "SELECT id, instrument, line FROM reading WHERE "
                 "(waiting & 2) != 0 AND id > ? ORDER BY id LIMIT ?"))
        return QStringLiteral("cannot use the outbox %1: %2").arg(path_, db_.lastError().text());
    return {};
}

void Outbox::close() {
    if (!db_.isValid()) return;
    flush();
    statements_.reset();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
    lock_.reset();
}

qint64 Outbox::add(const QString& instrument, const QByteArray& state, const QByteArray& line) {
    const qint64 bytes = state.size() + line.size() + instrument.size() + kRowOverhead;
    QSqlQuery& query = *statements_->insert;
    const qint64 id = ++lastId_;
    query.addBindValue(id);
    query.addBindValue(instrument);
    query.addBindValue(state);
    query.addBindValue(line);
    query.addBindValue(sinks_);
    query.addBindValue(bytes);
    if (!query.exec()) return 0;
    query.finish();
    bytes_ += bytes;
    if (bytes_ > maxBytes_) dropOldest();
    return id;
}

QList<Outbox::Entry> Outbox::waitingMqtt(const QString& instrument, qint64 after, int limit) {
    QSqlQuery& query = *statements_->waitingMqtt;
    query.addBindValue(instrument);
    query.addBindValue(after);
    query.addBindValue(limit);
    QList<Entry> entries;
    if (!query.exec()) return entries;
    while (query.next())
        entries.append({query.value(0).toLongLong(), instrument, query.value(1).toByteArray(), {}});
    query.finish();
    return entries;
}

QList<Outbox::Entry> Outbox::waitingInflux(qint64 after, int limit) {
    QSqlQuery& query = *statements_->waitingInflux;
    query.addBindValue(after);
    query.addBindValue(limit);
    QList<Entry> entries;
    if (!query.exec()) return entries;
    while (query.next())
        entries.append({query.value(0).toLongLong(),
                        query.value(1).toString(),
                        {},
                        query.value(2).toByteArray()});
    query.finish();
    return entries;
}

void Outbox::done(Sink sink, qint64 id) {
    (sink == Mqtt ? doneMqtt_ : doneInflux_).append(id);
    if (!flushTimer_.isActive()) flushTimer_.start();
}

void Outbox::flush() {
    if (doneMqtt_.isEmpty() && doneInflux_.isEmpty()) return;
    db_.transaction();
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    for (const auto& [sink, ids] : {std::pair{Mqtt, &doneMqtt_}, std::pair{Influx, &doneInflux_}}) {
        if (ids->isEmpty()) continue;
        // One statement for the run: ids are numbers of ours, safe to write into it.
        QByteArray idList;
        for (const qint64 id : std::as_const(*ids)) idList += QByteArray::number(id) + ',';
        idList.chop(1);
        ids->clear();
        const QByteArray others = QByteArray::number(~sink & (Mqtt | Influx));
        // What no other sink waits for leaves; a reading dropped meanwhile is simply not found.
        // (Its bytes are summed first: RETURNING would cost a temporary table a statement.)
        const QByteArray leaving =
            " FROM reading WHERE id IN (" + idList + ") AND (waiting & " + others + ") = 0";
        if (query.exec(QString::fromLatin1("SELECT COALESCE(SUM(bytes), 0)" + leaving)) &&
            query.next()) {
            const qint64 bytes = query.value(0).toLongLong();
            query.finish();
            if (query.exec(QString::fromLatin1("DELETE" + leaving))) bytes_ -= bytes;
        }
        if (sinks_ & ~sink)
            query.exec(QString::fromLatin1("UPDATE reading SET waiting = waiting & " + others +
                                           " WHERE id IN (" + idList + ")"));
    }
    db_.commit();
}

qint64 Outbox::waiting() const {
    QSqlQuery query(db_);
    return query.exec(QStringLiteral("SELECT COUNT(*) FROM reading")) && query.next()
               ? query.value(0).toLongLong()
               : 0;
}

void Outbox::dropOldest() {
    // Down to 95 % of the bound, so that a full outbox drops in runs, not at every reading.
    const qint64 target = maxBytes_ - maxBytes_ / 20;
    QHash<QString, qint64> counts;
    qint64 lastId = 0;
    qint64 freed = 0;
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    while (bytes_ - freed > target) {
        query.prepare(
            QStringLiteral("SELECT id, instrument, bytes FROM reading WHERE id > ? ORDER BY id "
                           "LIMIT 1000"));
        query.addBindValue(lastId);
        if (!query.exec()) return;
        bool any = false;
        while (bytes_ - freed > target && query.next()) {
            any = true;
            lastId = query.value(0).toLongLong();
            counts[query.value(1).toString()] += 1;
            freed += query.value(2).toLongLong();
        }
        query.finish();
        if (!any) break;
    }
    query.prepare(QStringLiteral("DELETE FROM reading WHERE id <= ?"));
    query.addBindValue(lastId);
    if (!query.exec()) return;
    bytes_ -= freed;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        emit droppedOldest(it.key(), it.value());
        countDropped(it.key(), it.value());
    }
}

void Outbox::countDropped(const QString& instrument, qint64 count) {
    dropped_[instrument] += count;
    emit droppedChanged(instrument);
}
