// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/InfluxWriter.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "agent/AgentLog.h"

InfluxWriter::InfluxWriter(const InfluxConfig& config, const QString& token, Outbox& outbox,
                           QObject* parent)
    : QObject(parent), config_(config), token_(token.toUtf8()), outbox_(outbox) {
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &InfluxWriter::pump);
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

void InfluxWriter::pump() {
    if (reply_ || retryTimer_.isActive()) return;
    const QList<Outbox::Entry> entries = outbox_.waitingInflux(0, kBatch);
    if (entries.isEmpty()) return;
    QByteArray body;
    body.reserve(entries.size() * 700);
    batch_.clear();
    for (const Outbox::Entry& entry : entries) {
        body += entry.line;
        body += '\n';
        batch_.append(entry.id);
    }
    QNetworkRequest request(writeUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain; charset=utf-8");
    if (config_.v2()) request.setRawHeader("Authorization", "Token " + token_);
    request.setTransferTimeout(30000);
    reply_ = network_.post(request, body);
    connect(reply_, &QNetworkReply::finished, this, &InfluxWriter::answered);
}

void InfluxWriter::answered() {
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        for (const qint64 id : std::as_const(batch_)) outbox_.done(Outbox::Influx, id);
        outbox_.flush();  // before the next batch is read
        backoff_.reset();
        if (!reportedError_.isEmpty())
            AgentLog::info(
                QStringLiteral("InfluxDB %1: writing again").arg(config_.url.toString()));
        reportedError_.clear();
        pump();
        return;
    }
    const QString body = QString::fromUtf8(reply->readAll()).trimmed();
    const QString why =
        status != 0 ? QStringLiteral("HTTP %1 %2").arg(status).arg(body) : reply->errorString();
    const auto wait = static_cast<int>(backoff_.nextWaitMs());
    if (why != reportedError_)
        AgentLog::warning(QStringLiteral("InfluxDB %1: %2; %3 readings wait in the outbox, next "
                                         "try in %4 s")
                              .arg(config_.url.toString(), why)
                              .arg(batch_.size())
                              .arg(wait / 1000.0, 0, 'f', 1));
    reportedError_ = why;
    retryTimer_.start(wait);
}
