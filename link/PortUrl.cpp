// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortUrl.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>

namespace {

// In the window's language; English in korvane-cli and korvane-agent, which load no translation.
struct PortUrlText {
    Q_DECLARE_TR_FUNCTIONS(PortUrl)
};

}  // namespace

QString PortUrl::text() const {
    const QString scheme = kind == Kind::tcp ? QStringLiteral("tcp") : QStringLiteral("rfc2217");
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("%1://%2:%3").arg(scheme, shownHost).arg(port);
}

bool isPortUrl(const QString& name) {
    return name.contains(QLatin1String("://"));
}

std::optional<PortUrl> parsePortUrl(const QString& name, QString* error) {
    const auto fail = [error](const QString& why) -> std::optional<PortUrl> {
        if (error) *error = why;
        return std::nullopt;
    };
    static const QRegularExpression form(
        QStringLiteral("^(tcp|rfc2217)://(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+):(\\d{1,6})$"));
    const auto match = form.match(name);
    if (!match.hasMatch()) {
        // Credentials are refused by name: they would end up in logs and tooltips.
        static const QRegularExpression credentials(QStringLiteral("^[a-z0-9]+://[^/]*@"));
        if (credentials.match(name).hasMatch())
            return fail(PortUrlText::tr("%1: a port URL carries no user name or password")
                            .arg(name.section(u'@', -1)));
        return fail(PortUrlText::tr("not a port URL: %1 (use tcp://HOST:PORT or "
                                    "rfc2217://HOST:PORT)")
                        .arg(name));
    }
    const uint port = match.captured(3).toUInt();
    if (port < 1 || port > 65535)
        return fail(PortUrlText::tr("%1: port %2 is out of range (1..65535)").arg(name).arg(port));
    PortUrl url;
    url.kind =
        match.captured(1) == QLatin1String("tcp") ? PortUrl::Kind::tcp : PortUrl::Kind::rfc2217;
    url.host = match.captured(2);
    if (url.host.startsWith(u'[')) url.host = url.host.mid(1, url.host.size() - 2);
    url.port = static_cast<quint16>(port);
    return url;
}

QString unresolvedHost(const PortUrl& url) {
    if (!QHostAddress(url.host).isNull()) return {};
    // Names under .invalid never resolve: no resolver is asked.
    if (url.host.endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive) ||
        QHostInfo::fromName(url.host).addresses().isEmpty())
        return PortUrlText::tr("%1: host not found").arg(url.text());
    return {};
}
