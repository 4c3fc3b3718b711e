// SPDX-License-Identifier: GPL-3.0-or-later
#include "TelnetCodec.h"

#include <initializer_list>
#include <utility>

namespace {

// COM-port control commands (client to server); the server answers with each plus 100.
constexpr std::uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4,
                       kSetControl = 5, kServerOffset = 100;
constexpr std::uint8_t kParityNone = 1, kStopOne = 1, kControlNoFlow = 1;

bool wantedLocally(std::uint8_t option) {
    return option == TelnetCodec::kComPort || option == TelnetCodec::kBinary ||
           option == TelnetCodec::kSuppressGoAhead;
}

bool wantedFromServer(std::uint8_t option) {
    return option == TelnetCodec::kBinary || option == TelnetCodec::kSuppressGoAhead;
}

QByteArray bytes(std::initializer_list<std::uint8_t> values) {
    QByteArray out;
    for (const std::uint8_t v : values) out += char(v);
    return out;
}

QByteArray command(std::uint8_t verb, std::uint8_t option) {
    return bytes({TelnetCodec::kIac, verb, option});
}

QByteArray comPortCommand(std::uint8_t code, const QByteArray& value) {
    return bytes({TelnetCodec::kIac, TelnetCodec::kSb, TelnetCodec::kComPort, code}) +
           TelnetCodec::escape(value) + bytes({TelnetCodec::kIac, TelnetCodec::kSe});
}

}  // namespace

QByteArray TelnetCodec::opening() {
    return command(kWill, kComPort) + command(kWill, kBinary) + command(kDo, kBinary) +
           command(kWill, kSuppressGoAhead) + command(kDo, kSuppressGoAhead);
}

QByteArray TelnetCodec::lineSettings(std::uint32_t baud) {
    const QByteArray baudBytes = bytes({std::uint8_t(baud >> 24), std::uint8_t(baud >> 16),
                                        std::uint8_t(baud >> 8), std::uint8_t(baud)});
    return comPortCommand(kSetBaudRate, baudBytes) +
           comPortCommand(kSetDataSize, QByteArray(1, 8)) +
           comPortCommand(kSetParity, QByteArray(1, char(kParityNone))) +
           comPortCommand(kSetStopSize, QByteArray(1, char(kStopOne))) +
           comPortCommand(kSetControl, QByteArray(1, char(kControlNoFlow)));
}

QByteArray TelnetCodec::escape(const QByteArray& data) {
    QByteArray out;
    out.reserve(data.size() + 8);
    for (const char c : data) {
        out += c;
        if (std::uint8_t(c) == kIac) out += c;
    }
    return out;
}

void TelnetCodec::decode(const char* bytes, qsizetype size, QByteArray& data, QByteArray& reply) {
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = std::uint8_t(bytes[i]);
        switch (state_) {
            case State::data:
                if (b == kIac)
                    state_ = State::iac;
                else
                    data += char(b);
                break;
            case State::iac:
                if (b == kIac) {
                    data += char(b);
                    state_ = State::data;
                } else if (b == kSb) {
                    sub_.clear();
                    state_ = State::sub;
                } else if (b >= kWill) {  // WILL, WONT, DO, DONT
                    command_ = b;
                    state_ = State::option;
                } else {
                    state_ = State::data;  // NOP, GA and the like carry nothing
                }
                break;
            case State::option:
                negotiate(command_, b, reply);
                state_ = State::data;
                break;
            case State::sub:
                if (b == kIac)
                    state_ = State::subIac;
                else if (sub_.size() < kMaxSubnegotiation)
                    sub_ += char(b);
                break;
            case State::subIac:
                if (b == kSe) {
                    subnegotiation();
                    state_ = State::data;
                } else {
                    if (sub_.size() < kMaxSubnegotiation) sub_ += char(b);  // IAC IAC: a 0xFF
                    state_ = State::sub;
                }
                break;
        }
    }
}

void TelnetCodec::negotiate(std::uint8_t verb, std::uint8_t option, QByteArray& reply) {
    // The opening offered and asked for every wanted option: an agreement needs no answer, a
    // request for anything else is declined once until the server takes it back.
    switch (verb) {
        case kDo:
            if (option == kComPort) comPort_ = Agreement::agreed;
            if (!wantedLocally(option) && !std::exchange(declinedLocal_[option], true))
                reply += command(kWont, option);
            break;
        case kDont:
            if (option == kComPort) comPort_ = Agreement::refused;
            declinedLocal_[option] = false;
            break;
        case kWill:
            if (!wantedFromServer(option) && !std::exchange(declinedServer_[option], true))
                reply += command(kDont, option);
            break;
        case kWont:
            declinedServer_[option] = false;
            break;
        default:
            break;
    }
}

void TelnetCodec::subnegotiation() {
    if (sub_.size() < 3 || std::uint8_t(sub_[0]) != kComPort) return;
    const auto code = std::uint8_t(sub_[1]);
    const auto value = [this](int i) { return std::uint8_t(sub_[2 + i]); };
    switch (code) {
        case kServerOffset + kSetBaudRate:
            if (sub_.size() >= 6)
                serverBaud_ = std::uint32_t(value(0)) << 24 | std::uint32_t(value(1)) << 16 |
                              std::uint32_t(value(2)) << 8 | value(3);
            break;
        case kServerOffset + kSetDataSize:
            serverDataSize_ = value(0);
            break;
        case kServerOffset + kSetParity:
            serverParity_ = value(0);
            break;
        case kServerOffset + kSetStopSize:
            serverStopSize_ = value(0);
            break;
        default:
            break;  // line and modem state notices
    }
}
