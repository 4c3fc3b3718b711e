// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes the outbox's readings to InfluxDB in line protocol over HTTP, oldest first, in
// batches of up to 5,000 points: 1.x /write?db= (with basic authentication when a user is
// given), 2.x /api/v2/write with its token. A reading leaves the outbox when its batch was
// answered 2xx. Sending a batch again after a lost answer writes the same points again,
// which InfluxDB keeps once. A batch InfluxDB refuses for what it holds (HTTP 4xx) is split
// until the refused points are found; those are dropped, counted and logged, and the
// readings after them go on.

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>

#include "agent/AgentConfig.h"
#include "agent/Outbox.h"
#include "link/RetryBackoff.h"

class QNetworkReply;

class InfluxWriter : public QObject {
    Q_OBJECT
  public:
    // `secret` has been read from its file already: the token (2.x) or the password (1.x).
    InfluxWriter(const InfluxConfig& config, const QString& secret, Outbox& outbox,
                 QObject* parent = nullptr);

    // Sends the next batch unless one is on its way or a try again is waited for.
    void pump();
    // A reading the outbox could not keep: written with the next batch while InfluxDB
    // answers, held in memory up to a batch; false when it cannot be held (then it is lost).
    bool offerUnkept(const QString& instrument, const QByteArray& line);
    bool busy() const { return reply_ != nullptr; }
    // First wait before a try again (tests shorten it).
    void setRetryMs(int ms) { backoff_ = RetryBackoff(ms, kLongestRetryMs); }

    static constexpr int kBatch = 5000;

  private:
    struct Item {
        qint64 id = 0;  // 0: not in the outbox
        QString instrument;
        QByteArray line;
    };
    void answered();
    void settle(qsizetype count);
    void reject(const QString& why);
    QUrl writeUrl() const;
    QString name() const;

    InfluxConfig config_;
    QByteArray authorization_;
    Outbox& outbox_;
    QNetworkAccessManager network_;
    QNetworkReply* reply_ = nullptr;
    QList<Item> batch_;
    QList<Item> unkept_;
    int limit_ = kBatch;  // smaller while a refused batch is split
    QTimer retryTimer_;
    RetryBackoff backoff_{RetryBackoff::kFirstMs, kLongestRetryMs};
    QString reportedError_;
};
