// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The instrument link: port discovery and handshake, request frames, reply
// routing and the live poll. Window-free: the window and the command line
// drive the timers and show the texts.

#include <QString>
#include <QTime>
#include <cstdint>
#include <functional>

#include "LogicTimer.h"
#include "ProgramState.h"
#include "TComm.h"
#include "protocol/RequestFrame.h"

// What the replies that pass their check are handed to, besides the handshake.
// Each has been confirmed against the request it answers (its shape).
class ReplyConsumer {
  public:
    virtual ~ReplyConsumer() = default;
    virtual void recordCountReply() {}
    virtual void storedRecordReply() {}
    virtual void InputData() {}
    // The held port was lost: whatever waits for a reply ends.
    virtual void linkLost() {}
};

// Whether the instrument can be reached: one value, changed only by
// Link::linkEvent, read by the window, the command line and the tests.
enum class LinkHealth : std::uint8_t {
    Searching,  // no instrument found yet
    Connected,
    Silent,  // the port is open but the live poll got no valid reply for kSilentMs
    Lost,    // the held port failed or vanished; the scan looks for it again
};

enum class LinkEvent : std::uint8_t {
    HandshakeAccepted,
    ReplyAccepted,   // a reply passed its check
    RepliesStopped,  // silenceWatch ran out while the live poll ran
    PortLost,
};

// What the port's tooltip tells, as it stood when it last changed: the device in
// use, why a port could not be opened, or since when the instrument is silent or lost.
struct PortNote {
    enum class Kind : std::uint8_t { none, device, openError, silent, lost };
    Kind kind = Kind::none;
    QString device;  // the port in use, or the instrument's while silent or lost
    QString error;   // why the port last opened could not be, with the fix
    QString since;   // HH:mm:ss of the last reply (silent) or of the loss (lost)

    bool operator==(const PortNote&) const = default;
};

// What came on the line since the link was made.
struct ReplyCounts {
    int replies = 0;         // confirmed against their request and handed on
    int droppedByShape = 0;  // a good CRC, but not the shape of the answer to the request
    int badCrc = 0;          // too short for a CRC, or the CRC does not match

    bool operator==(const ReplyCounts&) const = default;
};

class Link {
  public:
    explicit Link(TComm& comm);

    ProgramState st;
    TComm& Comm1;
    LogicTimer ComFind{600, true};
    LogicTimer comunication{1000};
    // Runs out when the live poll has had no valid reply for kSilentMs.
    static constexpr int kSilentMs = 5000;
    LogicTimer silenceWatch{kSilentMs};
    // The live poll asks for the record count every other tick, as the window shows it; a
    // session that shows no records asks for live readings only, one a tick.
    bool pollsRecordCount = true;

    LinkHealth health() const { return health_; }
    // The port slot opened last, 1..kScanSlots; 0 before the first.
    int slot() const { return slot_; }
    const PortNote& portNote() const { return portNote_; }
    // The one place where the link's health changes, with all that follows.
    void linkEvent(LinkEvent event);
    const ReplyCounts& counts() const { return counts_; }

    void setConsumer(ReplyConsumer* consumer) { consumer_ = consumer; }
    // Called after the health changed, with what it was before.
    std::function<void(LinkHealth was)> healthChanged;
    // Called after the slot, the health, the port note or the record total changed, or
    // the download has news.
    std::function<void()> textsChanged;
    void notifyTexts() {
        if (textsChanged) textsChanged();
    }
    // Blocks the main thread; tests replace it.
    std::function<void(int ms)> Pause;
    // The wall clock of the tooltips; tests replace it.
    std::function<QTime()> Now;

    void SendDat(std::uint8_t DevAddr, std::uint8_t FunCode, std::uint8_t Addr1, std::uint8_t Addr0,
                 std::uint8_t Dat1, std::uint8_t Dat0);
    void sendRecordCountRequest();
    void sendRecordRequest(int recordNo);

    void ComFindTimer();
    void Com_Open(int ComNum);
    void Comm1ReceiveData(const std::uint8_t* Buffer, std::uint16_t BufferLength);
    void comunicationTimer();
    void silenceWatchTimer();

    static QString commNameForSlot(int ComNum);

  private:
    void handshakeReply();
    void applyLinkEvent(LinkEvent event);
    void notePort();
    void restartSilenceWatch();
    QString clockText() const;

    ReplyConsumer* consumer_ = nullptr;
    LinkHealth health_ = LinkHealth::Searching;
    ReplyCounts counts_;
    RequestFrame lastRequest_{};  // the request the next reply must answer
    int slot_ = 0;
    PortNote portNote_;
    QString heldDevice_;   // the port the instrument answered on
    QString lastReplyAt_;  // time of the last reply that passed its check
    QString lostAt_;       // when the held port was lost
};

// Runs the link's timers on QTimers owned by `owner`.
void driveLinkTimers(Link& link, QObject* owner);
