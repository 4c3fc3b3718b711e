// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes the outbox's readings to InfluxDB in line protocol over HTTP, oldest first, one
// batch a second or at once when 5,000 points wait: 1.x /write?db= (with basic
// authentication when a user is given), 2.x /api/v2/write with its token. A reading leaves
// the outbox when its batch was answered 2xx. Sending a batch again after a lost answer
// writes the same points again, which InfluxDB keeps once. A batch InfluxDB refuses for what
// it holds (HTTP 4xx) is split until the refused points are found; those are dropped,
// counted and logged (a refusal of the same kind once an hour, with its count), and the
// readings after them go on.

#include <QElapsedTimer>
#include <QHash>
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

    // Starts sending, a batch a second.
    void start();
    // Sends the next batch unless one is on its way or a try again is waited for.
    void pump();
    // A reading was put in the outbox: a full batch goes at once.
    void offered();
    // The outbox changed under the ids of the batch: read it again from the start.
    void reread();
    bool busy() const { return reply_ != nullptr; }
    // First wait before a try again (tests shorten it).
    void setRetryMs(int ms) { backoff_ = RetryBackoff(ms, kLongestRetryMs); }

    static constexpr int kBatch = 5000;

  private:
    struct Item {
        qint64 id = 0;  // 0: read again from the outbox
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
    qint64 settled_ = 0;  // the newest id written or refused for good
    int offered_ = 0;     // readings put in the outbox since the last batch
    int limit_ = kBatch;  // smaller while a refused batch is split
    QTimer sendTimer_;
    QTimer retryTimer_;
    struct Refusals {
        QElapsedTimer told;
        qint64 readings = 0;  // refused since it was told
    };
    QHash<QString, Refusals> refusals_;  // by kind
    RetryBackoff backoff_{RetryBackoff::kFirstMs, kLongestRetryMs};
    QString reportedError_;
};
