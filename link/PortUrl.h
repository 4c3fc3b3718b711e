// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Instruments reached over the network: a port given as tcp://HOST:PORT (a
// converter's raw mode: the bytes of the line travel unchanged) or
// rfc2217://HOST:PORT (telnet with COM-port control).

#include <QString>
#include <optional>

struct PortUrl {
    enum class Kind : std::uint8_t { tcp, rfc2217 };
    Kind kind = Kind::tcp;
    QString host;
    quint16 port = 0;

    // The URL as it is shown: "tcp://HOST:PORT".
    QString text() const;
};

// True when `name` is meant as a URL rather than a device path.
bool isPortUrl(const QString& name);

// The URL `name` names; nullopt with the reason in `error` when it is malformed, names a
// port out of range or carries a user name or password.
std::optional<PortUrl> parsePortUrl(const QString& name, QString* error = nullptr);

// Why the host of `url` cannot be reached by name; empty when it resolves. Blocks for the
// lookup: only for the ports given at start.
QString unresolvedHost(const PortUrl& url);
