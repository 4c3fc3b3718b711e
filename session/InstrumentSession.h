// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One instrument on one port: the link with its scan and live poll, and the
// record download into the records grid. The session is the only door to what
// happens below it: every piece of news is a Qt signal that carries its data,
// and every reply has been confirmed against the request it answers before
// anything is told of it. The window, the command line, the agent and the
// tests build on it; it knows nothing of any of them.

#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

#include "link/Link.h"
#include "meas/NumericReadings.h"
#include "records/DownloadResume.h"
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
    int copiesDropped = 0;
    int repeatedRequests = 0;  // of the current or last download
};

class InstrumentSession : public QObject, private LinkListener, private DownloadListener {
    Q_OBJECT
  public:
    explicit InstrumentSession(TComm& comm, QObject* parent = nullptr);

    Link link;
    RecordGridModel grid;
    RecordDownload download;

    // The program state, for the front ends to read.
    const ProgramState& state() const { return link.st; }

    // Runs the link's and the download's timers on QTimers of this session.
    void driveTimers();

    // The start values of the program state, as the window's creation gives them.
    void resetState();
    // The live view: the poll runs.
    void showLive();
    // The records view: the poll stops, Read and Clear act.
    void showRecords();
    // Polls the live readings of `wiring`, in the live view.
    void chooseWiring(MeasFrame::WiringCode wiring);
    // Ends a running download, keeping what came, as a page or wiring change does.
    void endDownload();
    // True after a download ended by a lost port or by a record it could not confirm, with
    // records kept in the grid: continueDownload() may go on from the first record not kept.
    bool downloadContinuable() const { return continuable_; }
    // Reads the last record kept again and goes on after it when the instrument still holds
    // the same record there; otherwise reads every record again and says so
    // (downloadStartedOver). Acts where Read acts: in the records view, connected.
    void continueDownload();
    // Exit: the port is closed.
    void closePort() { link.Comm1.StopComm(); }

    SessionCounts counts() const;

    // The clock of the readings' times; tests replace it.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

  signals:
    // A reply for the live readings panel: a live reading, or a stored record that came
    // after its download ended (the panel has always shown those). `answers`: the register
    // of the request it answers.
    void panelReply(const RecBuffer& frame, int answers);
    void liveReading(const LiveReading& reading);
    void recordFiled(int recordNo, const NumericReply& readings, const RecBuffer& frame);
    // The instrument told its record total (also while no download runs).
    void recordTotal(int total);
    // News of the download for the message line, with the line's text.
    void downloadNews(DownloadNews news, const QString& message);
    // `note` says why and since when, for a silent or lost instrument.
    void healthChanged(LinkHealth was, LinkHealth now, const PortNote& note);
    // A port slot was opened, or what the port's tooltip tells changed.
    void portChanged(int slot, const PortNote& note);
    // The live readings stopped coming: the records view was chosen, or the instrument was
    // lost or fell silent. What comes next does not continue what came before.
    void liveStopped();
    // A continued download found the instrument's records changed and reads all of them again.
    void downloadStartedOver();

  private:
    // Starts the download again from record 1, after the reply being handled.
    void startOver();

    void replyConfirmed(const ConfirmedReply& reply) override;
    void linkHealthChanged(LinkHealth was) override;
    void linkPortChanged() override;
    void downloadFiled(int recordNo, const RecBuffer& frame) override;
    void downloadTold(DownloadNews news) override;

    std::optional<DownloadResume> resume_;
    bool continuable_ = false;
    int lastFiledNo_ = 0;
    QByteArray lastFiled_;  // the bytes of record lastFiledNo_
};
