// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The instrument behind a serial server on the network: one TCP connection
// to HOST:PORT. TcpTransport is the server's raw mode, the bytes of the line
// unchanged; Rfc2217Transport is telnet with COM-port control, which sets the
// server's line to 9600 8N1 first. Connects never block: bytes written while
// the connection is being made wait for it.

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include "LineTransport.h"
#include "PortUrl.h"
#include "TelnetCodec.h"

class TcpTransport : public QObject, public LineTransport {
    Q_OBJECT
  public:
    // A connect not made, or a line not set up, within this is given up.
    static constexpr int kConnectTimeoutMs = 5000;
    // More bytes than this after one request is no instrument talking: the peer is cut off.
    static constexpr int kMaxUnaskedBytes = 4096;

    TcpTransport();
    ~TcpTransport() override;

    bool open(const QString& port, QString& error) override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray& bytes) override;

  protected:
    // The connection is made: raw mode is ready for the line at once.
    virtual void connected() { ready(); }
    // Line bytes out of what the server sent.
    virtual QByteArray fromServer(const QByteArray& bytes) { return bytes; }
    virtual QByteArray toServer(const QByteArray& bytes) { return bytes; }

    // Line bytes may flow: what waited is sent.
    void ready();
    void fail(const QString& why);
    void sendRaw(const QByteArray& bytes);

  private:
    void onReadyRead();
    void onError(QAbstractSocket::SocketError error);

    QTcpSocket socket_;
    QTimer connectTimeout_;
    PortUrl url_;
    bool active_ = false;       // opened and not closed since
    bool established_ = false;  // the connection was made
    bool ready_ = false;
    QByteArray waiting_;  // line bytes written before the line was ready
    qint64 unasked_ = 0;  // bytes received since the last write
};

class Rfc2217Transport : public TcpTransport {
    Q_OBJECT
  public:
    static constexpr std::uint32_t kBaud = 9600;

    // The line settings the server reported it has set.
    const TelnetCodec& telnet() const { return codec_; }

  protected:
    void connected() override;
    QByteArray fromServer(const QByteArray& bytes) override;
    QByteArray toServer(const QByteArray& bytes) override { return TelnetCodec::escape(bytes); }

  private:
    TelnetCodec codec_;
    bool settingsSent_ = false;
};
