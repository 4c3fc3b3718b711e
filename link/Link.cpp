// SPDX-License-Identifier: GPL-3.0-or-later
#include "Link.h"

#include <QThread>
#include <algorithm>

#include "protocol/RequestFrame.h"

void LinkClock::pause(int ms) const {
    QThread::msleep(ms);
}

QTime LinkClock::now() const {
    return QTime::currentTime();
}

namespace {
const LinkClock kWallClock;
}  // namespace

Link::Link(TComm& comm, LinkListener& listener)
    : Comm1(comm), listener_(listener), clock_(&kWallClock) {
    Comm1.OnReceiveData = [this](const std::uint8_t* buffer, std::uint16_t length) {
        Comm1ReceiveData(buffer, length);
    };
    Comm1.OnPortLost = [this] {
        // A probed port that fails is no loss, but why it failed is told (a network peer cut
        // off for flooding the line), as a port that cannot be opened is.
        if (health_ == LinkHealth::Searching && !Comm1.OpenError().isEmpty()) notePort();
        linkEvent(LinkEvent::PortLost);
    };
    Comm1.OnOpenFailed = [this] { notePort(); };
}

void Link::SendDat(std::uint8_t DevAddr, std::uint8_t FunCode, std::uint8_t Addr1,
                   std::uint8_t Addr0, std::uint8_t Dat1, std::uint8_t Dat0) {
    closeRequest();
    requestSentAt_ = clock_->now();
    // Set before sending: a reply is always read against the latest request.
    st.LastRegAddr = Addr1 * 256 + Addr0;
    lastRequest_ = makeRequest(DevAddr, FunCode, Addr1, Addr0, Dat1, Dat0);
    answered_ = false;
    Comm1.ExpectReply(expectedReplyLength(st.LastRegAddr));
    Comm1.WriteCommData(lastRequest_.data(), lastRequest_.size());
}

void Link::sendRecordCountRequest() {
    SendDat(st.MeterAddr, kFunReadHolding, 0, regRecordCount, 0, 2);
}

void Link::sendRecordRequest(int recordNo) {
    SendDat(st.MeterAddr, kFunReadHolding, 0, regRecord, static_cast<std::uint8_t>(recordNo / 256),
            static_cast<std::uint8_t>(recordNo % 256));
}

QString Link::commNameForSlot(int ComNum) {
    // Windows needs its device namespace form for two-digit port numbers.
    return ComNum < 10 ? QStringLiteral("COM%1").arg(ComNum)
                       : QStringLiteral("//./COM%1").arg(ComNum);
}

void Link::ComFindTimer() {
    if (st.Connected != 0) {
        ComFind.setEnabled(false);
        return;
    }
    // The lost instrument is tried as soon as its device is back.
    if (health_ == LinkHealth::Lost && Comm1.FirstDeviceBack()) st.ScanComNum = 1;
    Com_Open(st.ScanComNum);
    SendDat(st.MeterAddr, kFunReadHolding, 0, regHandshake, HandshakeWord >> 8,
            HandshakeWord & 0xFF);
    st.ScanComNum = st.ScanComNum >= kScanSlots ? 1 : st.ScanComNum + 1;
}

void Link::Com_Open(int ComNum) {
    Comm1.StopComm();
    Comm1.CommName = commNameForSlot(ComNum);
    Comm1.CommSlot = ComNum;
    Comm1.StartComm();
    slot_ = ComNum;
    notePort();
    Pause(5);
}

void Link::notePort() {
    const QString error = Comm1.OpenError();
    if (health_ == LinkHealth::Lost)
        portNote_ = {PortNote::Kind::lost, heldDevice_, error, lostAt_};
    else if (error.isEmpty())
        portNote_ = {PortNote::Kind::device, Comm1.DevicePath(), {}, {}};
    else
        portNote_ = {PortNote::Kind::openError, {}, error, {}};
    listener_.linkPortChanged();
}

QString Link::clockText() const {
    return clock_->now().toString(QStringLiteral("HH:mm:ss"));
}

// After a silence or a loss no copy of what came before is still on its way: the first
// reply is a reading, even one that reads as the last did.
void Link::forgetLiveReplies() {
    recentLiveLength_.fill(0);
}

// One request, one reply: a second frame for an answered request is a copy the line made.
// Counts and handshakes repeat their words by nature, so only their own request is looked at,
// and the handshake's own answer, which reads as a count, once after connecting.
// Stored records are left to the download, which tells a late copy from the record asked for
// and must still see the answer that follows a copy.
bool Link::isCopy() {
    if (st.LastRegAddr == regRecord) return false;
    if (st.LastRegAddr == regRecordCount && handshakeEchoPossible_ &&
        st.RecData[3] * 256 + st.RecData[4] == HandshakeWord) {
        // A genuine count of that many comes again when the count is next asked.
        handshakeEchoPossible_ = false;
        return true;
    }
    return answered_;
}

// A live frame that reads like a recent reading is either a late copy of it or the answer of
// an instrument whose readings did not change: it is held, and becomes the reading when no
// different frame answers the request before it closes. A different one is the answer, and
// the held frame was a copy.
Link::Take Link::takeLive(std::uint16_t length) {
    const bool likeRecent = isRecent(st.RecData, length);
    if (heldLive_) {
        if (likeRecent || (heldLive_->length == length && heldLive_->frame == st.RecData))
            return Take::copy;
        heldLive_.reset();
        ++counts_.copiesDropped;
    } else if (likeRecent) {
        heldLive_ = ConfirmedReply{ReplyRoute::panel, st.LastRegAddr, st.RecData, length};
        heldAt_ = clock_->now();
        return Take::held;
    }
    remember(st.RecData, length);
    answerTimes_[answersTimed_++ % answerTimes_.size()] =
        std::max(0, requestSentAt_.msecsTo(clock_->now()));
    return Take::now;
}

// Whether a frame held for a live request came when an answer to it could: no sooner than the
// request and the reply take on a line whose answers take that long, and no later than well
// past the answers of late. A copy of the reading before that merely fell into the request's
// time comes sooner or later than that.
bool Link::cameAsAnswer(int afterRequestMs, std::uint16_t length) const {
    const std::size_t timed = std::min(answersTimed_, answerTimes_.size());
    if (timed == 0) return true;
    const int slowest = *std::max_element(answerTimes_.begin(), answerTimes_.begin() + timed);
    const int fastest = *std::min_element(answerTimes_.begin(), answerTimes_.begin() + timed);
    // 9600 baud, 10 bits a byte, with a few ms for the clock's grain.
    const int lineMs = ((8 + length) * 10 * 1000 + 9599) / 9600 - 5;
    if (fastest >= lineMs && afterRequestMs < lineMs) return false;
    return afterRequestMs <= 2 * slowest + kAnswerSlackMs;
}

bool Link::isRecent(const RecBuffer& frame, std::uint16_t length) const {
    for (std::size_t i = 0; i < recentLive_.size(); ++i)
        if (recentLiveLength_[i] == length && recentLive_[i] == frame) return true;
    return false;
}

bool Link::isRecentLive(const RecBuffer& frame) const {
    // Only the reply's bytes: what the buffer holds after them is no part of it.
    RecBuffer reply{};
    std::copy_n(frame.begin(), MeasFrame::kLength, reply.begin());
    return isRecent(reply, MeasFrame::kLength);
}

void Link::remember(const RecBuffer& frame, std::uint16_t length) {
    // A steady instrument's readings are kept once, so that the older ones stay known.
    if (isRecent(frame, length)) return;
    const std::size_t slot = liveTaken_++ % recentLive_.size();
    recentLive_[slot] = frame;
    recentLiveLength_[slot] = length;
}

void Link::closeRequest() {
    if (!heldLive_) return;
    ConfirmedReply reply = *std::exchange(heldLive_, std::nullopt);
    if (!cameAsAnswer(std::max(0, requestSentAt_.msecsTo(heldAt_)), reply.length)) {
        ++counts_.copiesDropped;
        return;
    }
    answered_ = true;
    ++counts_.replies;
    remember(reply.frame, reply.length);
    reply.heldMs = std::max(0, heldAt_.msecsTo(clock_->now()));
    listener_.replyConfirmed(reply);
}

void Link::Comm1ReceiveData(const std::uint8_t* Buffer, std::uint16_t BufferLength) {
    st.RecData.fill(0);
    if (BufferLength > st.RecLenMax) {
        ++counts_.droppedByShape;
        return;
    }
    std::copy(Buffer, Buffer + BufferLength, st.RecData.begin());
    // A reply is used only when it can answer the request it follows: a late
    // reply to an earlier request, or a frame of another device, is dropped.
    switch (replyFault(lastRequest_, {st.RecData.data(), BufferLength})) {
        case ReplyFault::badCrc:
            ++counts_.badCrc;
            return;
        case ReplyFault::wrongShape:
            ++counts_.droppedByShape;
            // The instrument answers its requests in turn: an answer of ours to an earlier
            // request after the frame held for this one shows that frame was no answer to it.
            if (heldLive_ && BufferLength > 2 && st.RecData[0] == st.MeterAddr &&
                st.RecData[1] == kFunReadHolding) {
                heldLive_.reset();
                ++counts_.copiesDropped;
            }
            return;
        case ReplyFault::none:
            break;
    }
    const bool live = st.LastRegAddr == regLive3L1N || st.LastRegAddr == regLive3L;
    const Take take = isCopy() ? Take::copy : live ? takeLive(BufferLength) : Take::now;
    if (take == Take::copy) {
        ++counts_.copiesDropped;
        return;
    }
    // A held frame, too, shows the instrument answers.
    lastReplyAt_ = clockText();
    if (silenceWatch.enabled()) {
        silenceWatch.setEnabled(false);
        silenceWatch.setEnabled(true);
    }
    linkEvent(LinkEvent::ReplyAccepted);
    if (take == Take::held) return;
    answered_ = true;
    ++counts_.replies;

    if (st.Connected == 0 && st.LastRegAddr == regHandshake) {
        handshakeReply();
        return;
    }
    ReplyRoute route;
    if (st.LastRegAddr == regRecordCount)
        route = ReplyRoute::recordCount;
    else if (st.LastRegAddr == regRecord && st.Downloading == 1)
        route = ReplyRoute::storedRecord;
    else if (st.LastRegAddr == regRecord || live)
        route = ReplyRoute::panel;
    else
        return;
    listener_.replyConfirmed({route, st.LastRegAddr, st.RecData, BufferLength});
}

void Link::handshakeReply() {
    const auto& rec = st.RecData;
    const bool accepted = rec[0] == st.MeterAddr && rec[1] == kFunReadHolding && rec[2] == 2 &&
                          rec[3] == (HandshakeWord >> 8) && rec[4] == (HandshakeWord & 0xFF);
    if (accepted) linkEvent(LinkEvent::HandshakeAccepted);
}

void Link::linkEvent(LinkEvent event) {
    // What was held for the request came before the loss or the silence.
    if (event == LinkEvent::PortLost || event == LinkEvent::RepliesStopped) closeRequest();
    const LinkHealth was = health_;
    applyLinkEvent(event);
    if (health_ != was) listener_.linkHealthChanged(was);
}

void Link::applyLinkEvent(LinkEvent event) {
    const LinkHealth was = health_;
    switch (event) {
        case LinkEvent::HandshakeAccepted:
            health_ = LinkHealth::Connected;
            break;
        case LinkEvent::ReplyAccepted:
            if (was == LinkHealth::Silent) health_ = LinkHealth::Connected;
            break;
        case LinkEvent::RepliesStopped:
            if (was == LinkHealth::Connected) health_ = LinkHealth::Silent;
            break;
        case LinkEvent::PortLost:
            if (was == LinkHealth::Connected || was == LinkHealth::Silent)
                health_ = LinkHealth::Lost;
            break;
    }
    if (health_ == was) return;

    switch (health_) {
        case LinkHealth::Connected:
            if (was == LinkHealth::Silent) {
                portNote_ = {PortNote::Kind::device, heldDevice_, {}, {}};
                break;
            }
            st.Connected = 1;
            handshakeEchoPossible_ = true;
            heldDevice_ = Comm1.DevicePath();
            // Named now: once unplugged, its by-id name is gone too.
            Comm1.TryFirst(heldDevice_);
            notePort();
            Pause(30);
            sendRecordCountRequest();
            // Found again: the view stands, and the records view polls nothing.
            comunication.setEnabled(was == LinkHealth::Searching || st.OnlineMode == 1);
            return;
        case LinkHealth::Silent:
            portNote_ = {PortNote::Kind::silent, heldDevice_, {}, lastReplyAt_};
            forgetLiveReplies();
            break;
        case LinkHealth::Lost:
            Comm1.StopComm();
            st.Connected = 0;
            lostAt_ = clockText();
            portNote_ = {PortNote::Kind::lost, heldDevice_, Comm1.OpenError(), lostAt_};
            comunication.setEnabled(false);
            silenceWatch.setEnabled(false);
            st.ScanComNum = 1;
            ComFind.setEnabled(true);
            forgetLiveReplies();
            break;
        case LinkHealth::Searching:
            break;
    }
    listener_.linkPortChanged();
}

void Link::comunicationTimer() {
    Pause(5);
    // The step changes before the request goes out.
    switch (st.PollStep) {
        case psCount:
            st.PollStep = st.WiringMode == MeasFrame::wiring3L ? psLive3L : psLive3L1N;
            sendRecordCountRequest();
            break;
        case psLive3L1N:
            if (pollsRecordCount) st.PollStep = psCount;
            SendDat(st.MeterAddr, kFunReadHolding, 0, regLive3L1N, 0, 0);
            break;
        case psLive3L:
            if (pollsRecordCount) st.PollStep = psCount;
            SendDat(st.MeterAddr, kFunReadHolding, 0, regLive3L, 0, 0);
            break;
        default:
            return;
    }
    silenceWatch.setEnabled(true);
}

void Link::silenceWatchTimer() {
    silenceWatch.setEnabled(false);
    if (comunication.enabled() && st.PollStep != psIdle) linkEvent(LinkEvent::RepliesStopped);
}

void driveLinkTimers(Link& link, QObject* owner) {
    driveTimer(link.ComFind, owner, [&link] { link.ComFindTimer(); });
    driveTimer(link.comunication, owner, [&link] { link.comunicationTimer(); });
    driveTimer(link.silenceWatch, owner, [&link] { link.silenceWatchTimer(); });
}
