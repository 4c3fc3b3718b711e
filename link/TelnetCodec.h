// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Telnet with COM-port control (RFC 854, RFC 2217) as a client sees it, without
// any I/O: bytes from the server are split into line data and negotiation,
// line data to the server has its 0xFF bytes doubled, and the server's option
// requests are answered so that neither side waits on the other.

#include <QByteArray>
#include <cstdint>

class TelnetCodec {
  public:
    static constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                                  kSb = 250, kSe = 240;
    static constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
    // Longest subnegotiation kept; a longer one is cut there (its end is still found).
    static constexpr int kMaxSubnegotiation = 64;

    // What the client offers and asks for when the connection is made.
    static QByteArray opening();
    // The COM-port settings of the line: `baud`, 8 data bits, no parity, 1 stop bit, no flow
    // control.
    static QByteArray lineSettings(std::uint32_t baud);
    // Line data for the server: each 0xFF doubled.
    static QByteArray escape(const QByteArray& data);

    // Takes bytes from the server: line data is appended to `data`, answers to the server's
    // negotiation to `reply` (to be sent as they are).
    void decode(const char* bytes, qsizetype size, QByteArray& data, QByteArray& reply);

    // The server agreed to COM-port control (it said DO), or refused it (DONT).
    bool comPortAgreed() const { return comPort_ == Agreement::agreed; }
    bool comPortRefused() const { return comPort_ == Agreement::refused; }
    // The line settings the server reports it has set; 0 before it did.
    std::uint32_t serverBaud() const { return serverBaud_; }
    std::uint8_t serverDataSize() const { return serverDataSize_; }
    std::uint8_t serverParity() const { return serverParity_; }
    std::uint8_t serverStopSize() const { return serverStopSize_; }

  private:
    enum class State : std::uint8_t { data, iac, option, sub, subIac };
    enum class Agreement : std::uint8_t { asked, agreed, refused };

    void negotiate(std::uint8_t command, std::uint8_t option, QByteArray& reply);
    void subnegotiation();

    State state_ = State::data;
    std::uint8_t command_ = 0;
    QByteArray sub_;
    Agreement comPort_ = Agreement::asked;
    // Options declined, so that a repeated request gets no second answer.
    bool declinedLocal_[256] = {};
    bool declinedServer_[256] = {};
    std::uint32_t serverBaud_ = 0;
    std::uint8_t serverDataSize_ = 0, serverParity_ = 0, serverStopSize_ = 0;
};
