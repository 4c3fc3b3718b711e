// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/InfluxWriter.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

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
}

QString InfluxWriter::name() const {
    return config_.url.toDisplayString(QUrl::RemoveUserInfo);
}

QUrl InfluxWriter::writeUrl() const {
    QUrl url = config_.url;
    QUrlQuery query;
    if (config_.v2()) {
        url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) + "/api/v2/write");
        query.addQueryItem("org", config_.org);
        query.addQueryItem("bucket", config_.bucket);
    } else {
        url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) + "/write");
        query.addQueryItem("db", config_.db);
    }
    query.addQueryItem("precision", "ms");
    url.setQuery(query);
    return url;
}

bool InfluxWriter::offerUnkept(const QString& instrument, const QByteArray& line) {
    // While InfluxDB does not answer, memory would only fill up with what is lost anyway.
    if (!reportedError_.isEmpty() || unkept_.size() >= kBatch) return false;
    unkept_.append({0, instrument, line});
    pump();
    return true;
}

void InfluxWriter::pump() {
    if (reply_ || retryTimer_.isActive()) return;
    batch_ = unkept_.mid(0, limit_);
    if (batch_.size() < limit_)
        for (const Outbox::Entry& entry : outbox_.waitingInflux(0, limit_ - batch_.size()))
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
    qsizetype unkept = 0;
    for (qsizetype n = 0; n < count; ++n) {
        if (batch_[n].id > 0)
            outbox_.done(Outbox::Influx, batch_[n].id);
        else
            ++unkept;
    }
    unkept_.remove(0, unkept);
    batch_.clear();
    outbox_.flush();  // before the next batch is read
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
    AgentLog::warning(QStringLiteral("InfluxDB %1 refused readings: %2; dropped: %3")
                          .arg(name(), why, named.join(QStringLiteral(", "))));
    settle(batch_.size());
}

void InfluxWriter::answered() {
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        settle(batch_.size());
        limit_ = std::min(limit_ * 2, kBatch);
        backoff_.reset();
        if (!reportedError_.isEmpty())
            AgentLog::info(QStringLiteral("InfluxDB %1: writing again").arg(name()));
        reportedError_.clear();
        pump();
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
