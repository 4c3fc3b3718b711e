// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The instrument link: port discovery and handshake, request frames, reply
// routing and the live poll. Window-free: the window and the command line
// drive the timers and show the texts.

#include <QString>
#include <QTime>
#include <array>
#include <cstdint>
#include <optional>

#include "LogicTimer.h"
#include "ProgramState.h"
#include "TComm.h"
#include "protocol/RequestFrame.h"

// Where a confirmed reply goes, by the request it answers.
enum class ReplyRoute : std::uint8_t {
    recordCount,   // the record total
    storedRecord,  // a record of the running download
    panel,         // the live readings panel: a live reading, or a record after its download ended
};

// A reply that passed its check and answers the latest request, handed on as a value.
struct ConfirmedReply {
    ReplyRoute route;
    std::int32_t regAddr;  // the register of the request it answers
    RecBuffer frame;       // zeros after `length`
    std::uint16_t length;
    int heldMs = 0;  // how long ago it came: a live reply may be held until its request closes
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
    // The shape of the answer, but its request had been answered already, or a live reply
    // like one taken before that another answer to the same request showed to be a copy:
    // a copy the line made, never a reading of its own.
    int copiesDropped = 0;

    bool operator==(const ReplyCounts&) const = default;
};

// The one listener of a link: the session that owns it, given at construction.
class LinkListener {
  public:
    virtual ~LinkListener() = default;
    virtual void replyConfirmed(const ConfirmedReply& reply) = 0;
    // After the health changed; `was` is what it was before.
    virtual void linkHealthChanged(LinkHealth was) = 0;
    // After the slot opened or the port note changed.
    virtual void linkPortChanged() = 0;
};

// The wall clock of the tooltips and the pauses before requests; tests give their own.
class LinkClock {
  public:
    virtual ~LinkClock() = default;
    // Blocks the main thread.
    virtual void pause(int ms) const;
    virtual QTime now() const;
};

class Link {
  public:
    Link(TComm& comm, LinkListener& listener);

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

    // `clock` must outlive the link.
    void setClock(const LinkClock& clock) { clock_ = &clock; }
    const LinkClock& clock() const { return *clock_; }
    // Every read the line gave since the link was made, whatever became of it.
    int readsHeard() const {
        return counts_.replies + counts_.droppedByShape + counts_.badCrc + counts_.copiesDropped;
    }

    void SendDat(std::uint8_t DevAddr, std::uint8_t FunCode, std::uint8_t Addr1, std::uint8_t Addr0,
                 std::uint8_t Dat1, std::uint8_t Dat0);
    void sendRecordCountRequest();
    // True when `frame` reads as one of the live replies taken last: a late copy of one may
    // come after a record was asked for.
    bool isRecentLive(const RecBuffer& frame) const;
    // The latest request gets no more answers: a live frame held for it is its reading. Every
    // request closes the one before; so does the end of the live poll.
    void closeRequest();
    void sendRecordRequest(int recordNo);

    void ComFindTimer();
    void Com_Open(int ComNum);
    void Comm1ReceiveData(const std::uint8_t* Buffer, std::uint16_t BufferLength);
    void comunicationTimer();
    void silenceWatchTimer();

    static QString commNameForSlot(int ComNum);

  private:
    enum class Take : std::uint8_t { now, held, copy };
    void handshakeReply();
    Take takeLive(std::uint16_t length);
    void releaseHeldLive();
    void remember(const RecBuffer& frame, std::uint16_t length);
    bool isRecent(const RecBuffer& frame, std::uint16_t length) const;
    bool cameAsAnswer(int afterRequestMs, std::uint16_t length) const;
    static constexpr int kAnswerSlackMs = 100;
    void confirm(const ConfirmedReply& reply);
    void applyLinkEvent(LinkEvent event);
    void notePort();
    bool isCopy();
    void forgetLiveReplies();
    void Pause(int ms) const { clock_->pause(ms); }
    QString clockText() const;

    LinkListener& listener_;
    const LinkClock* clock_;
    LinkHealth health_ = LinkHealth::Searching;
    ReplyCounts counts_;
    RequestFrame lastRequest_{};  // the request the next reply must answer
    bool answered_ = false;       // lastRequest_ has had its reply
    // The handshake's answer reads as a record count: a copy of it may still be on its way
    // when the count is asked right after. Set when connected, spent on the first such frame.
    bool handshakeEchoPossible_ = false;
    // The live replies taken last, newest at liveTaken_ % size: a late copy of one of them
    // after the next request fits that request's shape, and so does the answer of an
    // instrument whose readings did not change.
    std::array<RecBuffer, 4> recentLive_{};
    std::array<std::uint16_t, 4> recentLiveLength_{};
    std::size_t liveTaken_ = 0;
    // The first live frame after a request that reads like a recent reading: the request's
    // answer unless a different one comes before the next request.
    std::optional<ConfirmedReply> heldLive_;
    QTime heldAt_;
    QTime requestSentAt_;
    // How long the latest live answers took from their request, ms; newest at answersTimed_.
    std::array<int, 8> answerTimes_{};
    std::size_t answersTimed_ = 0;
    int slot_ = 0;
    PortNote portNote_;
    QString heldDevice_;   // the port the instrument answered on
    QString lastReplyAt_;  // time of the last reply that passed its check
    QString lostAt_;       // when the held port was lost
};

// Runs the link's timers on QTimers owned by `owner`.
void driveLinkTimers(Link& link, QObject* owner);
