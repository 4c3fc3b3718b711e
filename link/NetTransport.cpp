// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTransport.h"

#include <QCoreApplication>

namespace {

// In the window's language; English in korvane-cli and korvane-agent, which load no translation.
struct NetText {
    Q_DECLARE_TR_FUNCTIONS(NetTransport)
};

}  // namespace

TcpTransport::TcpTransport() {
    connectTimeout_.setSingleShot(true);
    connectTimeout_.setInterval(kConnectTimeoutMs);
    // One timer covers both the connection and what must follow before ready() stops it, so
    // established_ tells which of the two stages ran out of time.
    connect(&connectTimeout_, &QTimer::timeout, this, [this] {
        fail(established_ ? NetText::tr("the server did not take up COM-port control (RFC 2217)")
                          : NetText::tr("connection timed out"));
    });
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        established_ = true;
        // The instrument's replies are short: each should leave at once.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // A peer that vanishes without closing sends nothing; keep-alive probes let the system
        // notice it even while no request is going out.
        socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        connected();
    });
    connect(&socket_, &QTcpSocket::readyRead, this, &TcpTransport::onReadyRead);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &TcpTransport::onError);
}

TcpTransport::~TcpTransport() {
    // No signal may reach a half-destroyed transport.
    socket_.disconnect(this);
    socket_.abort();
}

bool TcpTransport::open(const QString& port, QString& error) {
    const auto url = parsePortUrl(port, &error);
    if (!url) return false;
    url_ = *url;
    // Set before connecting: fail() ignores every error while this is false.
    active_ = true;
    ready_ = established_ = false;
    waiting_.clear();
    unasked_ = 0;
    socket_.connectToHost(url_.host, url_.port);
    connectTimeout_.start();
    return true;
}

// active_ is cleared before the abort, so a signal the abort raises ends in fail() without a
// report: closing on purpose never calls onFailed.
void TcpTransport::close() {
    connectTimeout_.stop();
    active_ = ready_ = false;
    waiting_.clear();
    socket_.abort();
}

bool TcpTransport::isOpen() const {
    // A host lookup or a connection in progress counts as open, which lets write() take requests
    // early.
    return socket_.state() != QAbstractSocket::UnconnectedState;
}

bool TcpTransport::write(const QByteArray& bytes) {
    if (!isOpen()) return false;
    // Each request starts the count afresh, so kMaxUnaskedBytes limits what follows one request,
    // not the whole connection.
    unasked_ = 0;
    if (!ready_) {
        // Requests are few and short; a connection that never comes is given up in time.
        waiting_ += bytes;
        return true;
    }
    sendRaw(toServer(bytes));
    return true;
}

void TcpTransport::ready() {
    connectTimeout_.stop();
    ready_ = true;
    // Requests held so far leave as one block in the order they were written; the exchange empties
    // the store, so none goes out twice.
    if (!waiting_.isEmpty()) sendRaw(toServer(std::exchange(waiting_, {})));
}

void TcpTransport::sendRaw(const QByteArray& bytes) {
    socket_.write(bytes);
}

void TcpTransport::onReadyRead() {
    const QByteArray bytes = socket_.readAll();
    // Counted as received, before fromServer() takes out any protocol bytes. The read that passes
    // the limit is dropped whole.
    unasked_ += bytes.size();
    if (unasked_ > kMaxUnaskedBytes) {
        fail(NetText::tr("sent more than %1 bytes to one request; cut off").arg(kMaxUnaskedBytes));
        return;
    }
    const QByteArray line = fromServer(bytes);
    if (!line.isEmpty() && onBytes) onBytes(line);
}

void TcpTransport::onError(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            fail(NetText::tr("connection refused"));
            break;
        case QAbstractSocket::RemoteHostClosedError:
            fail(NetText::tr("connection closed by the server"));
            break;
        case QAbstractSocket::HostNotFoundError:
            fail(NetText::tr("host not found"));
            break;
        case QAbstractSocket::SocketTimeoutError:
            fail(NetText::tr("connection timed out"));
            break;
        case QAbstractSocket::NetworkError:
            fail(socket_.errorString().isEmpty() ? NetText::tr("no route to host")
                                                 : socket_.errorString().toLower());
            break;
        default:
            fail(socket_.errorString().toLower());
            break;
    }
}

void TcpTransport::fail(const QString& why) {
    // The first failure closes the transport, so a later error of the same connection is not
    // reported again. As the closing comes before onFailed, the listener may open a port from
    // inside the call.
    if (!active_) return;
    const bool wasEstablished = established_;
    close();
    if (onFailed) onFailed(url_.text() + QStringLiteral(": ") + why, wasEstablished);
}

void Rfc2217Transport::connected() {
    // A fresh codec, so no half-read command of an earlier connection is carried over. ready() is
    // not called yet: requests wait until the server agrees to COM-port control.
    codec_ = TelnetCodec();
    settingsSent_ = false;
    sendRaw(TelnetCodec::opening());
}

QByteArray Rfc2217Transport::fromServer(const QByteArray& bytes) {
    QByteArray line, reply;
    codec_.decode(bytes.constData(), bytes.size(), line, reply);
    if (!reply.isEmpty()) sendRaw(reply);
    if (codec_.comPortRefused()) {
        fail(
            NetText::tr("the server offers no COM-port control (RFC 2217); use tcp:// for "
                        "its raw mode"));
        return {};
    }
    // The line is set before any request goes out on it.
    if (codec_.comPortAgreed() && !settingsSent_) {
        // Settings go out once per connection, on the first read that finds control agreed.
        // ready() follows them, so the held requests reach the server after the settings.
        settingsSent_ = true;
        sendRaw(TelnetCodec::lineSettings(kBaud));
        ready();
    }
    return line;
}
