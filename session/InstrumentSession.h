// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One instrument on one port: the link with its scan and live poll, and the
// record download into the records grid. What happens is told in typed
// signals, and every reply has been confirmed against the request it answers
// before anything is told of it. The window, the command line and the tests
// build on it; it knows nothing of any of them.

#include <QDateTime>
#include <QObject>
#include <functional>

#include "link/Link.h"
#include "meas/NumericReadings.h"
#include "records/RecordDownload.h"
#include "records/RecordGridModel.h"

// A confirmed reply to a live request.
struct LiveReading {
    NumericReply readings;  // readings.wiring: the wiring the reply was measured in
    RecBuffer frame;        // the reply as it came
    QDateTime receivedAt;
    QString port;  // the device it came from
};

// What came on the line and what had to be asked again, since the session began.
struct SessionCounts {
    int replies = 0;
    int droppedByShape = 0;
    int badCrc = 0;
    int repeatedRequests = 0;  // of the current or last download
};

class InstrumentSession : public QObject, private ReplyConsumer {
    Q_OBJECT
  public:
    explicit InstrumentSession(TComm& comm, QObject* parent = nullptr);
    ~InstrumentSession() override;

    Link link;
    RecordGridModel grid;
    RecordDownload download;

    // Runs the link's and the download's timers on QTimers of this session.
    void driveTimers();

    // The live view: the poll runs.
    void showLive();
    // The records view: the poll stops, Read and Clear act.
    void showRecords();
    // Polls the live readings of `wiring`, in the live view.
    void chooseWiring(MeasFrame::WiringCode wiring);
    // Ends a running download, keeping what came, as a page or wiring change does.
    void endDownload();

    SessionCounts counts() const;

    // The clock of the readings' times; tests replace it.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

  signals:
    void liveReading(const LiveReading& reading);
    // A reply for the live readings panel, in link.st.RecData: a live reading, or a stored
    // record that came after its download ended (the panel has always shown those).
    void panelReply();
    void recordFiled(int recordNo, const RecBuffer& frame);
    void recordTotal(int total);
    void healthChanged(LinkHealth was, LinkHealth now);
    // News of the download for the message line; download.message() says it in words.
    void downloadNews(DownloadNews news);

  private:
    void recordCountReply() override;
    void storedRecordReply() override;
    void InputData() override;
    void linkLost() override;
};
