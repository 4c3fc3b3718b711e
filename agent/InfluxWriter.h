// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes the outbox's readings to InfluxDB in line protocol over HTTP, oldest first, in
// batches of up to 5,000 points: 1.x /write?db=, 2.x /api/v2/write with its token. A
// reading leaves the outbox when its batch was answered 2xx. Sending a batch again after a
// lost answer writes the same points again, which InfluxDB keeps once.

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
    // `token` has been read from its file already (2.x).
    InfluxWriter(const InfluxConfig& config, const QString& token, Outbox& outbox,
                 QObject* parent = nullptr);

    // Sends the next batch unless one is on its way or a try again is waited for.
    void pump();
    bool busy() const { return reply_ != nullptr; }
    // First wait before a try again (tests shorten it).
    void setRetryMs(int ms) { backoff_ = RetryBackoff(ms, kLongestRetryMs); }

    static constexpr int kBatch = 5000;

  private:
    void answered();
    QUrl writeUrl() const;

    InfluxConfig config_;
    QByteArray token_;
    Outbox& outbox_;
    QNetworkAccessManager network_;
    QNetworkReply* reply_ = nullptr;
    QList<qint64> batch_;
    QTimer retryTimer_;
    RetryBackoff backoff_{RetryBackoff::kFirstMs, kLongestRetryMs};
    QString reportedError_;
};
