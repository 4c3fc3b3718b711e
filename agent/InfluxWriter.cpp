// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/InfluxWriter.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include "agent/AgentLog.h"
#include "export/ReadingsCsv.h"

namespace {

// What to do about an answer that is about the configuration or the load, not the points.
QString hintFor(int status) {
    switch (status) {
        case 401:
        case 403:
            return QStringLiteral(
                "; check the user and password-file (1.x) or the token-file (2.x)");
        case 404:
            return QStringLiteral("; check db (1.x) or org and bucket (2.x), and that it exists");
        case 413:
            return QStringLiteral("; raise the server's max-body-size");
        case 429:
            return QStringLiteral("; the server asks for fewer writes");
        default:
            return {};
    }
}

bool refusesThePoints(int status) {
    return status >= 400 && status < 500 && hintFor(status).isEmpty();
}

// The time of a line: its last field, ms since the epoch.
QString timeOf(const QByteArray& line) {
    bool ok = false;
    const qint64 ms = line.mid(line.lastIndexOf(' ') + 1).toLongLong(&ok);
    return ok ? ReadingsCsv::isoTime(QDateTime::fromMSecsSinceEpoch(ms))
              : QStringLiteral("(no time)");
}

}  // namespace

InfluxWriter::InfluxWriter(const InfluxConfig& config, const QString& secret, Outbox& outbox,
                           QObject* parent)
    : QObject(parent), config_(config), outbox_(outbox) {
    if (config_.v2())
        authorization_ = "Token " + secret.toUtf8();
    else if (!config_.user.isEmpty())
        authorization_ = "Basic " + (config_.user + u':' + secret).toUtf8().toBase64();
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &InfluxWriter::pump);
    // Half a second apart from the outbox's writes: what InfluxDB has by then is not written.
    sendTimer_.setTimerType(Qt::PreciseTimer);
    sendTimer_.setInterval(1000);
    connect(&sendTimer_, &QTimer::timeout, this, &InfluxWriter::pump);
}

void InfluxWriter::start() {
    pump();
    QTimer::singleShot(500, this, [this] { sendTimer_.start(); });
}

void InfluxWriter::offered() {
    if (++offered_ >= kBatch) pump();
}

void InfluxWriter::reread() {
    for (Item& item : batch_) item.id = 0;
    settled_ = 0;
}

QString InfluxWriter::name() const {
    return config_.url.toDisplayString(QUrl::RemoveUserInfo);
}

QUrl InfluxWriter::writeUrl() const {
    QUrl url = config_.url;
    // Every name percent-encoded: a '+' left as it is would reach the server as a space.
    QByteArray query;
    const auto add = [&query](const char* key, const QString& value) {
        query +=
            (query.isEmpty() ? "" : "&") + QByteArray(key) + '=' + QUrl::toPercentEncoding(value);
    };
    if (config_.v2()) {
        url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) + "/api/v2/write");
        add("org", config_.org);
        add("bucket", config_.bucket);
    } else {
        url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) + "/write");
        add("db", config_.db);
    }
    add("precision", QStringLiteral("ms"));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void InfluxWriter::pump() {
    if (reply_ || retryTimer_.isActive()) return;
    offered_ = 0;
    batch_.clear();
    for (const Outbox::Entry& entry : outbox_.waitingInflux(settled_, limit_))
        batch_.append({entry.id, entry.instrument, entry.line});
    if (batch_.isEmpty()) return;
    QByteArray body;
    body.reserve(batch_.size() * 700);
    for (const Item& item : std::as_const(batch_)) {
        body += item.line;
        body += '\n';
    }
    QNetworkRequest request(writeUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain; charset=utf-8");
    if (!authorization_.isEmpty()) request.setRawHeader("Authorization", authorization_);
    request.setTransferTimeout(30000);
    reply_ = network_.post(request, body);
    connect(reply_, &QNetworkReply::finished, this, &InfluxWriter::answered);
}

// The first `count` of the batch are written or refused for good.
void InfluxWriter::settle(qsizetype count) {
    for (qsizetype n = 0; n < count; ++n) {
        if (batch_[n].id == 0) continue;
        outbox_.done(Outbox::Influx, batch_[n].id);
        settled_ = std::max(settled_, batch_[n].id);
    }
    batch_.clear();
}

void InfluxWriter::reject(const QString& why) {
    QMap<QString, QStringList> times;
    for (const Item& item : std::as_const(batch_)) times[item.instrument] << timeOf(item.line);
    QStringList named;
    for (auto it = times.cbegin(); it != times.cend(); ++it) {
        outbox_.countDropped(it.key(), it.value().size());
        named << QStringLiteral("%1 of %2 (%3)")
                     .arg(it.value().size())
                     .arg(it.key(), it.value().size() == 1
                                        ? it.value().first()
                                        : it.value().first() + " to " + it.value().last());
    }
    // Of one kind, whatever the names, numbers and times in it: told once an hour, counted.
    static const QRegularExpression particulars(QStringLiteral("\"[^\"]*\"|\\d+"));
    Refusals& kind = refusals_[QString(why).remove(particulars)];
    kind.readings += batch_.size();
    if (!kind.told.isValid() || kind.told.elapsed() >= 3600 * 1000) {
        AgentLog::warning(
            QStringLiteral("InfluxDB %1 refused readings: %2; dropped: %3%4")
                .arg(name(), why, named.join(QStringLiteral(", ")),
                     kind.readings == static_cast<qint64>(batch_.size())
                         ? QString()
                         : QStringLiteral("; %1 readings refused so within the hour before, "
                                          "which this is told once in")
                               .arg(kind.readings)));
        kind.told.start();
        kind.readings = 0;
    }
    settle(batch_.size());
}

void InfluxWriter::answered() {
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        const bool full = batch_.size() >= limit_;
        settle(batch_.size());
        limit_ = std::min(limit_ * 2, kBatch);
        backoff_.reset();
        if (!reportedError_.isEmpty())
            AgentLog::info(QStringLiteral("InfluxDB %1: writing again").arg(name()));
        reportedError_.clear();
        // A backlog goes on at once; new readings wait for the next second.
        if (full || offered_ >= kBatch) pump();
        return;
    }
    const QString body = QString::fromUtf8(reply->readAll()).trimmed();
    if (refusesThePoints(status)) {
        // The server answered: it is reachable, whatever it thinks of these points.
        if (!reportedError_.isEmpty())
            AgentLog::info(QStringLiteral("InfluxDB %1: writing again").arg(name()));
        reportedError_.clear();
        backoff_.reset();
        // A partial write says how many it dropped; when that is all of them, or there is
        // only one, the refused ones are known. Otherwise halves are tried until they are.
        static const QRegularExpression droppedCount(QStringLiteral("dropped=(\\d+)"));
        const auto match = droppedCount.match(body);
        if (batch_.size() == 1 || (match.hasMatch() && match.captured(1).toLongLong() >=
                                                           static_cast<qint64>(batch_.size()))) {
            reject(QStringLiteral("HTTP %1 %2").arg(status).arg(body));
        } else {
            limit_ = static_cast<int>(batch_.size() / 2);
            batch_.clear();
        }
        pump();
        return;
    }
    const QString why =
        (status != 0 ? QStringLiteral("HTTP %1 %2").arg(status).arg(body) : reply->errorString()) +
        hintFor(status);
    const auto wait = static_cast<int>(backoff_.nextWaitMs());
    if (why != reportedError_)
        AgentLog::warning(QStringLiteral("InfluxDB %1: %2; %3 readings wait in the outbox, next "
                                         "try in %4 s")
                              .arg(name(), why)
                              .arg(batch_.size())
                              .arg(wait / 1000.0, 0, 'f', 1));
    reportedError_ = why;
    retryTimer_.start(wait);
}
