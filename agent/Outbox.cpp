// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/Outbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "agent/AgentLog.h"

namespace {

// What a row costs besides its payloads, roughly: the id, the instrument, the index entries.
constexpr qint64 kRowOverhead = 64;

constexpr qint64 kRetryMs = 10000;

// SQLITE_CORRUPT, SQLITE_NOTADB: what is in the file cannot be trusted, or read at all.
bool isDamage(const QSqlError& error) {
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 11 || code == 26;
}

QString systemText(int error) {
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text;
}

}  // namespace

Outbox::Outbox(QObject* parent) : QObject(parent) {
    connection_ = QStringLiteral("outbox-%1").arg(reinterpret_cast<quintptr>(this));
    // Precise: InfluxDB is written half a second after each tick, and the two must not drift.
    tick_.setTimerType(Qt::PreciseTimer);
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &Outbox::tick);
}

Outbox::~Outbox() {
    close();
}

QString Outbox::open(const QString& dir, int sinks, qint64 maxBytes) {
    dir_ = dir;
    sinks_ = sinks;
    maxBytes_ = maxBytes;
    path_ = QDir(dir).filePath(QStringLiteral("outbox.sqlite"));
    QString fatal;
    if (const QString problem = attach(fatal); !fatal.isEmpty())
        return fatal;
    else if (!problem.isEmpty())
        troubled(problem);
    tick_.start();
    return {};
}

// Why nothing can be written in the state directory, as the system says it; empty if it can.
QString Outbox::writeProblem() const {
    const QByteArray probe =
        QFile::encodeName(QDir(dir_).filePath(QStringLiteral(".outbox-probe")));
    const int fd = ::open(probe.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::write(fd, "x", 1) != 1) error = errno;
        ::close(fd);
        ::unlink(probe.constData());
    }
    return error == 0 ? QString() : systemText(error);
}

QString Outbox::reasonOf(const QSqlError& error) const {
    if (const QString problem = writeProblem(); !problem.isEmpty()) return problem;
    // SQLITE_FULL: the file system has room for a byte, not for what SQLite wanted.
    if ((error.nativeErrorCode().toInt() & 0xff) == 13) return systemText(ENOSPC);
    return error.text();
}

QString Outbox::attach(QString& fatal) {
    if (!QDir().mkpath(dir_)) {
        const QString problem = writeProblem();
        return QStringLiteral("cannot write %1: %2")
            .arg(dir_, problem.isEmpty() ? QStringLiteral("cannot make it") : problem);
    }
    if (!lock_) {
        lock_ = std::make_unique<QLockFile>(QDir(dir_).filePath(QStringLiteral("outbox.lock")));
        lock_->setStaleLockTime(0);
        if (!lock_->tryLock(0)) {
            const bool taken = lock_->error() == QLockFile::LockFailedError;
            qint64 pid = 0;
            QString host, app;
            lock_->getLockInfo(&pid, &host, &app);
            lock_.reset();
            if (taken) {
                fatal = QStringLiteral(
                            "the outbox in %1 is in use by another agent (process %2); give "
                            "each agent a state directory of its own")
                            .arg(dir_)
                            .arg(pid);
                return fatal;
            }
            const QString problem = writeProblem();
            return QStringLiteral("cannot write %1: %2")
                .arg(dir_,
                     problem.isEmpty() ? QStringLiteral("cannot make its lock file") : problem);
        }
    }
    QSqlError error;
    QString problem;
    if (!setUp(error)) {
        detach();
        problem = isDamage(error)
                      ? setAside(error.text())
                      : QStringLiteral("cannot use the outbox %1: %2").arg(path_, reasonOf(error));
    }
    // Found again, or found at all: what it holds goes out before anything newer.
    if (problem.isEmpty()) emit reread();
    return problem;
}

QString Outbox::setAside(const QString& why) {
    detach();
    const QString aside =
        path_ + QStringLiteral(".damaged-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    for (const char* suffix : {"", "-wal", "-shm"})
        if (QFile::exists(path_ + suffix) && !QFile::rename(path_ + suffix, aside + suffix))
            return QStringLiteral("cannot move the damaged outbox %1 aside: %2")
                .arg(path_, writeProblem());
    QSqlError error;
    if (!setUp(error)) {
        detach();
        return QStringLiteral("cannot use the outbox %1: %2").arg(path_, reasonOf(error));
    }
    const qint64 saved = salvage(aside);
    AgentLog::warning(QStringLiteral("the outbox %1 was damaged (%2): moved aside as %3; %4 "
                                     "readings could still be read from it and wait to be sent")
                          .arg(path_, why, aside)
                          .arg(saved));
    return {};
}

qint64 Outbox::salvage(const QString& damaged) {
    const QString name = connection_ + QStringLiteral("-damaged");
    qint64 saved = 0;
    {
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        old.setDatabaseName(damaged);
        // Not read-only: SQLite reads a file in WAL mode only where it may make its -shm.
        if (old.open()) {
            QSqlQuery rows(old);
            rows.setForwardOnly(true);
            // By id, through the table itself and no index, a few at a time: where a damaged
            // page ends a run, the ids after it are sought past it, as far as the highest id
            // the file still tells.
            qint64 last = 0, highest = 0;
            if (rows.exec(QStringLiteral("SELECT MAX(id) FROM reading")) && rows.next())
                highest = rows.value(0).toLongLong();
            qint64 skip = 1;
            db_.transaction();
            while (last < highest) {
                rows.prepare(
                    QStringLiteral("SELECT id, instrument, state, line, waiting FROM "
                                   "reading NOT INDEXED WHERE id > ? ORDER BY id LIMIT 100"));
                rows.addBindValue(last);
                bool any = false;
                if (rows.exec()) {
                    while (rows.next()) {
                        any = true;
                        last = rows.value(0).toLongLong();
                        skip = 1;
                        // Under their own ids: they stay older than what was taken since.
                        const int waiting = rows.value(4).toInt() & sinks_;
                        if (waiting != 0 &&
                            insert(last, rows.value(1).toString(), rows.value(2).toByteArray(),
                                   rows.value(3).toByteArray(), waiting))
                            ++saved;
                    }
                }
                if (!rows.lastError().isValid() && !any) break;
                if (rows.lastError().isValid()) {
                    last += skip;
                    skip *= 2;
                }
                rows.finish();
            }
            db_.commit();
        }
        old.close();
    }
    QSqlDatabase::removeDatabase(name);
    return saved;
}

bool Outbox::setUp(QSqlError& error) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db_.setDatabaseName(path_);
    if (!db_.open()) {
        error = db_.lastError();
        return false;
    }
    QSqlQuery query(db_);
    // WAL with synchronous NORMAL: a commit is in the log before it returns, so a killed
    // agent loses nothing written; only a power cut may cost the last commits. The file is
    // this agent's alone (the lock file above), so SQLite need not lock it at every commit.
    // The log is copied into the file past 200 pages (800 kB) and cut back to 1 MB, so that
    // it never takes much more of a small disk.
    for (const char* statement : {
             "PRAGMA locking_mode=EXCLUSIVE",
             "PRAGMA journal_mode=WAL",
             "PRAGMA synchronous=NORMAL",
             "PRAGMA wal_autocheckpoint=200",
             "PRAGMA journal_size_limit=1048576",
             "PRAGMA busy_timeout=2000",
         }) {
        if (!query.exec(QString::fromLatin1(statement))) {
            error = query.lastError();
            return false;
        }
    }
    // Damage anywhere, also in a page no query has read yet, before anything is trusted.
    if (!query.exec(QStringLiteral("PRAGMA quick_check(1)")) || !query.next()) {
        error = query.lastError();
        return false;
    }
    if (const QString check = query.value(0).toString(); check != QLatin1String("ok")) {
        error = QSqlError(check, check, QSqlError::StatementError, QStringLiteral("11"));
        return false;
    }
    query.finish();
    // One index: the readings of an instrument that wait for the broker. InfluxDB reads them
    // in id order, which is the table's own.
    for (const char* statement : {
             "CREATE TABLE IF NOT EXISTS reading (id INTEGER PRIMARY KEY, "
             "instrument TEXT NOT NULL, state BLOB NOT NULL, line BLOB NOT NULL, "
             "waiting INTEGER NOT NULL, bytes INTEGER NOT NULL)",
             "CREATE INDEX IF NOT EXISTS mqtt_waiting ON reading (instrument, id) "
             "WHERE (waiting & 1) != 0",
             "DROP INDEX IF EXISTS influx_waiting",
         }) {
        if (!query.exec(QString::fromLatin1(statement))) {
            error = query.lastError();
            return false;
        }
    }
    // What waited only for a publisher that is no longer configured has nowhere to go.
    query.prepare(
        QStringLiteral("UPDATE reading SET waiting = waiting & ? WHERE (waiting & ?) "
                       "!= 0"));
    query.addBindValue(sinks_);
    query.addBindValue(~sinks_ & (Mqtt | Influx));
    if (!query.exec() || !query.exec(QStringLiteral("DELETE FROM reading WHERE waiting = 0")) ||
        !query.exec(QStringLiteral("SELECT COALESCE(SUM(bytes), 0), COALESCE(MAX(id), 0) FROM "
                                   "reading")) ||
        !query.next()) {
        error = query.lastError();
        return false;
    }
    bytes_ = query.value(0).toLongLong();
    qint64 highest = query.value(1).toLongLong();
    // An outbox of an earlier version numbered its readings itself: go on above its count.
    if (query.exec(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'reading'")) &&
        query.next())
        highest = std::max(highest, query.value(0).toLongLong());
    query.finish();
    // Readings taken while the file could not be opened were numbered from what this run had
    // seen: they move above what the file holds, which is older.
    if (!held_.isEmpty() && held_.first().id <= highest) {
        const qint64 shift = highest - held_.first().id + 1;
        for (Held& held : held_) held.id += shift;
        lastId_ += shift;
        dueUpTo_ += shift;
    }
    lastId_ = std::max(lastId_, highest);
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
                 "(waiting & 2) != 0 AND id > ? ORDER BY id LIMIT ?")) {
        error = db_.lastError();
        return false;
    }
    return true;
}

void Outbox::detach() {
    statements_.reset();
    if (db_.isValid()) db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

void Outbox::close() {
    tick_.stop();
    if (!held_.isEmpty() || db_.isValid()) flush();
    detach();
    lock_.reset();
}

void Outbox::troubled(const QString& why) {
    retryClock_.start();
    if (!problem_.isEmpty()) return;
    problem_ = why;
    AgentLog::error(why +
                    QStringLiteral("; readings go to the publishers that are connected, and those "
                                   "not acknowledged by every publisher within two seconds are "
                                   "counted as dropped, until it can be written"));
}

qint64 Outbox::add(const QString& instrument, const QByteArray& state, const QByteArray& line) {
    // An empty payload read back from a file is a null array, which would bind as NULL.
    held_.append({++lastId_, instrument, state.isNull() ? QByteArray("") : state,
                  line.isNull() ? QByteArray("") : line, sinks_});
    return lastId_;
}

bool Outbox::insert(qint64 id, const QString& instrument, const QByteArray& state,
                    const QByteArray& line, int waiting) {
    const qint64 bytes = state.size() + line.size() + instrument.size() + kRowOverhead;
    QSqlQuery& query = *statements_->insert;
    query.addBindValue(id);
    query.addBindValue(instrument);
    query.addBindValue(state.isNull() ? QByteArray("") : state);
    query.addBindValue(line.isNull() ? QByteArray("") : line);
    query.addBindValue(waiting);
    query.addBindValue(bytes);
    if (!query.exec()) return false;
    query.finish();
    lastId_ = std::max(lastId_, id);
    bytes_ += bytes;
    if (bytes_ > maxBytes_) dropOldest();
    return true;
}

void Outbox::tick() {
    // What was taken before the last tick has had a second or more to be acknowledged.
    write(dueUpTo_);
    dueUpTo_ = lastId_;
}

void Outbox::flush() {
    write(lastId_);
}

void Outbox::write(qint64 upTo) {
    if (!damage_.isEmpty()) {
        const QString why = std::exchange(damage_, QString());
        if (const QString problem = setAside(why); problem.isEmpty())
            emit reread();
        else
            troubled(problem);
    }
    if (!statements_ && (!retryClock_.isValid() || retryClock_.elapsed() >= kRetryMs)) {
        QString fatal;
        if (const QString problem = attach(fatal); !problem.isEmpty()) troubled(problem);
    }
    if (!statements_) {
        // What they name is in no outbox this agent can write now.
        doneMqtt_.clear();
        doneInflux_.clear();
        dropHeld(upTo);
        return;
    }
    const auto due = std::find_if(held_.cbegin(), held_.cend(),
                                  [upTo](const Held& held) { return held.id > upTo; }) -
                     held_.cbegin();
    if (due == 0 && doneMqtt_.isEmpty() && doneInflux_.isEmpty()) return;
    const qint64 bytesBefore = bytes_;
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    bool ok = db_.transaction();
    for (const auto& [sink, ids] : {std::pair{Mqtt, &doneMqtt_}, std::pair{Influx, &doneInflux_}}) {
        if (!ok || ids->isEmpty()) continue;
        // One statement for the run: ids are numbers of ours, safe to write into it.
        QByteArray idList;
        for (const qint64 id : std::as_const(*ids)) idList += QByteArray::number(id) + ',';
        idList.chop(1);
        const QByteArray others = QByteArray::number(~sink & (Mqtt | Influx));
        // What no other sink waits for leaves; a reading dropped meanwhile is simply not found.
        // (Its bytes are summed first: RETURNING would cost a temporary table a statement.)
        const QByteArray leaving =
            " FROM reading WHERE id IN (" + idList + ") AND (waiting & " + others + ") = 0";
        ok = query.exec(QString::fromLatin1("SELECT COALESCE(SUM(bytes), 0)" + leaving)) &&
             query.next();
        if (!ok) break;
        const qint64 bytes = query.value(0).toLongLong();
        query.finish();
        ok = query.exec(QString::fromLatin1("DELETE" + leaving));
        if (ok) bytes_ -= bytes;
        if (ok && (sinks_ & ~sink))
            ok = query.exec(QString::fromLatin1("UPDATE reading SET waiting = waiting & " + others +
                                                " WHERE id IN (" + idList + ")"));
    }
    QSqlError error = query.lastError();
    for (qsizetype n = 0; ok && n < due; ++n) {
        const Held& held = held_[n];
        ok = insert(held.id, held.instrument, held.state, held.line, held.waiting);
        if (!ok) error = statements_->insert->lastError();
    }
    if (ok && !db_.commit()) {
        ok = false;
        error = db_.lastError();
    }
    doneMqtt_.clear();
    doneInflux_.clear();
    if (!ok) {
        db_.rollback();
        bytes_ = bytesBefore;
        if (!error.isValid()) error = db_.lastError();
        if (isDamage(error)) {
            // Set aside at once; the readings held are written into the new file next time.
            damage_ = error.text();
            write(-1);
            return;
        }
        troubled(QStringLiteral("cannot write the outbox %1: %2").arg(path_, reasonOf(error)));
        dropHeld(upTo);
        return;
    }
    held_.remove(0, due);
    if (!problem_.isEmpty()) {
        AgentLog::info(
            QStringLiteral("the outbox %1 is written again%2")
                .arg(path_, droppedUnkept_ == 0
                                ? QString()
                                : QStringLiteral("; %1 readings not acknowledged meanwhile were "
                                                 "dropped")
                                      .arg(droppedUnkept_)));
        problem_.clear();
        droppedUnkept_ = 0;
    }
}

void Outbox::dropHeld(qint64 upTo) {
    QHash<QString, qint64> counts;
    qsizetype due = 0;
    for (; due < held_.size() && held_[due].id <= upTo; ++due) counts[held_[due].instrument] += 1;
    held_.remove(0, due);
    if (due == 0) return;
    droppedUnkept_ += due;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) countDropped(it.key(), it.value());
    // Told now and then, not at every tick of a long episode.
    if (!dropClock_.isValid() || dropClock_.elapsed() >= 60000) {
        AgentLog::warning(QStringLiteral("the outbox %1 cannot be written: %2 readings not "
                                         "acknowledged by every publisher were dropped so far")
                              .arg(path_)
                              .arg(droppedUnkept_));
        dropClock_.start();
    }
}

QList<Outbox::Entry> Outbox::waitingMqtt(const QString& instrument, qint64 after, int limit) {
    QList<Entry> entries;
    if (statements_) {
        QSqlQuery& query = *statements_->waitingMqtt;
        query.addBindValue(instrument);
        query.addBindValue(after);
        query.addBindValue(limit);
        if (query.exec()) {
            while (query.next())
                entries.append(
                    {query.value(0).toLongLong(), instrument, query.value(1).toByteArray(), {}});
        }
        if (query.lastError().isValid() && isDamage(query.lastError()))
            damage_ = query.lastError().text();
        query.finish();
    }
    for (const Held& held : std::as_const(held_)) {
        if (entries.size() >= limit) break;
        if (held.id > after && (held.waiting & Mqtt) && held.instrument == instrument)
            entries.append({held.id, instrument, held.state, {}});
    }
    return entries;
}

QList<Outbox::Entry> Outbox::waitingInflux(qint64 after, int limit) {
    QList<Entry> entries;
    if (statements_) {
        QSqlQuery& query = *statements_->waitingInflux;
        query.addBindValue(after);
        query.addBindValue(limit);
        if (query.exec()) {
            while (query.next())
                entries.append({query.value(0).toLongLong(),
                                query.value(1).toString(),
                                {},
                                query.value(2).toByteArray()});
        }
        if (query.lastError().isValid() && isDamage(query.lastError()))
            damage_ = query.lastError().text();
        query.finish();
    }
    for (const Held& held : std::as_const(held_)) {
        if (entries.size() >= limit) break;
        if (held.id > after && (held.waiting & Influx))
            entries.append({held.id, held.instrument, {}, held.line});
    }
    return entries;
}

void Outbox::done(Sink sink, qint64 id) {
    if (held_.isEmpty() || id < held_.first().id) {
        (sink == Mqtt ? doneMqtt_ : doneInflux_).append(id);
        return;
    }
    // Still in memory: what every sink has never goes to disk. (Not found: dropped.)
    const auto it = std::lower_bound(held_.begin(), held_.end(), id,
                                     [](const Held& held, qint64 id) { return held.id < id; });
    if (it == held_.end() || it->id != id) return;
    it->waiting &= ~sink;
    if (it->waiting == 0) held_.erase(it);
}

qint64 Outbox::waiting() const {
    qint64 count = held_.size();
    if (!statements_) return count;
    QSqlQuery query(db_);
    if (query.exec(QStringLiteral("SELECT COUNT(*) FROM reading")) && query.next())
        count += query.value(0).toLongLong();
    return count;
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
        countDropped(it.key(), it.value());
        emit droppedOldest(it.key(), it.value());
    }
}

void Outbox::countDropped(const QString& instrument, qint64 count) {
    dropped_[instrument] += count;
    emit droppedChanged(instrument);
}
