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
#include <cerrno>
#include <cstring>

#include "agent/AgentLog.h"

namespace {

// What a row costs besides its payloads, roughly: the id, the instrument, the index entries.
constexpr qint64 kRowOverhead = 64;

constexpr qint64 kRetryMs = 10000;

QString systemText(int error) {
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text;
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
    dir_ = dir;
    sinks_ = sinks;
    maxBytes_ = maxBytes;
    path_ = QDir(dir).filePath(QStringLiteral("outbox.sqlite"));
    QString fatal;
    if (const QString problem = attach(fatal); !fatal.isEmpty())
        return fatal;
    else if (!problem.isEmpty())
        troubled(problem);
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
    if (setUp(error)) return {};
    detach();
    const int code = error.nativeErrorCode().toInt() & 0xff;
    // SQLITE_CORRUPT, SQLITE_NOTADB: what is in the file cannot be trusted, or read at all.
    if (code != 11 && code != 26)
        return QStringLiteral("cannot use the outbox %1: %2").arg(path_, reasonOf(error));
    const QString aside =
        path_ + QStringLiteral(".damaged-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    for (const char* suffix : {"", "-wal", "-shm"})
        if (QFile::exists(path_ + suffix) && !QFile::rename(path_ + suffix, aside + suffix))
            return QStringLiteral("cannot move the damaged outbox %1 aside: %2")
                .arg(path_, writeProblem());
    if (!setUp(error)) {
        detach();
        return QStringLiteral("cannot use the outbox %1: %2").arg(path_, reasonOf(error));
    }
    const qint64 saved = salvage(aside);
    AgentLog::warning(QStringLiteral("the outbox %1 was damaged (%2): moved aside as %3; %4 "
                                     "readings could still be read from it and wait to be sent")
                          .arg(path_, error.text(), aside)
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
            // By id, a few at a time: where a damaged page ends a run, the ids after it are
            // sought past it, as far as the highest id the file still tells.
            qint64 last = 0, highest = 0;
            if (rows.exec(QStringLiteral("SELECT MAX(id) FROM reading")) && rows.next())
                highest = rows.value(0).toLongLong();
            qint64 skip = 1;
            while (last < highest) {
                rows.prepare(
                    QStringLiteral("SELECT id, instrument, state, line, waiting FROM "
                                   "reading WHERE id > ? ORDER BY id LIMIT 100"));
                rows.addBindValue(last);
                bool any = false;
                if (rows.exec()) {
                    while (rows.next()) {
                        any = true;
                        last = rows.value(0).toLongLong();
                        skip = 1;
                        if (insert(rows.value(1).toString(), rows.value(2).toByteArray(),
                                   rows.value(3).toByteArray(), rows.value(4).toInt() & sinks_) > 0)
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
    // Ids go on above those of the run so far, also after the outbox was set aside.
    lastId_ = std::max(lastId_, query.value(1).toLongLong());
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
    if (db_.isValid()) flush();
    detach();
    lock_.reset();
}

void Outbox::troubled(const QString& why) {
    retryClock_.start();
    if (!problem_.isEmpty()) return;
    problem_ = why;
    AgentLog::error(
        why + QStringLiteral("; readings go straight to the publishers that are connected and "
                             "are counted as dropped for the others, until it can be written"));
}

qint64 Outbox::add(const QString& instrument, const QByteArray& state, const QByteArray& line) {
    if (!statements_) {
        // Tried again now and then, not at every reading.
        if (retryClock_.isValid() && retryClock_.elapsed() < kRetryMs) return 0;
        QString fatal;
        const QString problem = attach(fatal);
        if (!fatal.isEmpty() || !problem.isEmpty()) {
            troubled(fatal.isEmpty() ? problem : fatal);
            return 0;
        }
    }
    const qint64 id = insert(instrument, state, line, sinks_);
    if (id == 0) {
        const QSqlError error = statements_->insert->lastError();
        // A damaged file: opened again at the next try, which sets it aside.
        if ((error.nativeErrorCode().toInt() & 0xff) == 11) detach();
        troubled(QStringLiteral("cannot write the outbox %1: %2").arg(path_, reasonOf(error)));
        return 0;
    }
    if (!problem_.isEmpty()) {
        AgentLog::info(QStringLiteral("the outbox %1 is written again").arg(path_));
        problem_.clear();
    }
    return id;
}

qint64 Outbox::insert(const QString& instrument, const QByteArray& state, const QByteArray& line,
                      int waiting) {
    const qint64 bytes = state.size() + line.size() + instrument.size() + kRowOverhead;
    QSqlQuery& query = *statements_->insert;
    const qint64 id = lastId_ + 1;
    query.addBindValue(id);
    query.addBindValue(instrument);
    // An empty payload read back from a file is a null array, which would bind as NULL.
    query.addBindValue(state.isNull() ? QByteArray("") : state);
    query.addBindValue(line.isNull() ? QByteArray("") : line);
    query.addBindValue(waiting);
    query.addBindValue(bytes);
    if (!query.exec()) return 0;
    query.finish();
    lastId_ = id;
    bytes_ += bytes;
    if (bytes_ > maxBytes_) dropOldest();
    return id;
}

QList<Outbox::Entry> Outbox::waitingMqtt(const QString& instrument, qint64 after, int limit) {
    if (!statements_) return {};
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
    if (!statements_) return {};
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
    if (!statements_) {
        // What they name is not in any outbox this agent can read now.
        doneMqtt_.clear();
        doneInflux_.clear();
        return;
    }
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
    if (!statements_) return 0;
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
