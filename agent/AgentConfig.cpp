// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/AgentConfig.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <cstring>

#include "agent/Payloads.h"

namespace {

// Turns a configuration file and the command line into an AgentConfig, and checks that the result
// can be run. read() and fromCommandLine() both pass their values through setKey(), so a value
// meets the same rules whichever way it comes, and both end with checkPublishers(), which judges
// keys in combination. checkComplete() then looks at the whole: something to poll, somewhere to
// publish, no two instruments under one identity, and secret and certificate files that can be
// read. Functions that check return an empty string for success and otherwise a text for the
// operator; on an error the config may be partly filled and should not be used.
const QString kSections = QStringLiteral("[agent], [mqtt], [influxdb] and [instrument NAME]");

// Site and instrument names become MQTT topic levels, Home Assistant ids and tags.
// Checked whole: a line end at the end is no letter either.
QString checkName(const QString& value) {
    // The + asks for at least one character, so an empty name is refused as well.
    static const QRegularExpression allowed(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]+")));
    if (allowed.match(value).hasMatch()) return {};
    QString shown;
    // Characters that do not print are shown as hex, so that the message stays on one line: a tab
    // inside the name appears as \x09.
    for (const QChar c : value)
        shown += c.isPrint() ? QString(c)
                             : QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QChar(u'0'));
    return QStringLiteral("'%1' may hold only letters, digits, '-' and '_'").arg(shown);
}

// Checks everything before it writes, so a refused URL leaves mqtt as it was. Messages that repeat
// the value pass it through withoutCredentials() first, as they may end up in a log.
QString setMqttUrl(MqttConfig& mqtt, const QString& value) {
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != "mqtt" && scheme != "mqtts") || url.host().isEmpty())
        return QStringLiteral("'%1' is no mqtt://HOST:PORT or mqtts://HOST:PORT URL")
            .arg(withoutCredentials(value));
    // This text does not quote the URL, which would show the password.
    if (!url.password().isEmpty())
        return QStringLiteral(
            "a password never goes in the URL; put it in a file of its own "
            "and name it with password-file");
    if (!url.path().isEmpty() && url.path() != "/")
        return QStringLiteral("'%1' has a path; an MQTT URL names only the host and port")
            .arg(withoutCredentials(value));
    mqtt.tls = scheme == "mqtts";
    mqtt.host = url.host();
    mqtt.port = url.port(mqtt.tls ? 8883 : 1883);
    // A URL without a user leaves an earlier user key alone. If both name one, the one read last
    // stands.
    if (!url.userName().isEmpty()) mqtt.user = url.userName();
    return {};
}

// Stricter than the MQTT URL in one point, as even a user name without a password is refused, and
// looser in another, as a path is let through and stays part of influx.url.
QString setInfluxUrl(InfluxConfig& influx, const QString& value) {
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
        url.host().isEmpty())
        return QStringLiteral("'%1' is no http://HOST:PORT or https://HOST:PORT URL")
            .arg(withoutCredentials(value));
    if (!url.userInfo().isEmpty())
        return QStringLiteral(
            "a user or password never goes in the URL; give user, and the password in a file "
            "of its own named with password-file");
    influx.url = url;
    return {};
}

// The words are compared exactly, so "Yes" or "1" is refused, and target then keeps its value.
QString setBool(bool& target, const QString& value) {
    if (value == "yes" || value == "true" || value == "on") {
        target = true;
        return {};
    }
    if (value == "no" || value == "false" || value == "off") {
        target = false;
        return {};
    }
    return QStringLiteral("'%1' is neither yes nor no").arg(value);
}

// Serves for any text that must not be empty, such as users, databases and buckets, not just for
// files. Empty is refused because the later checks read an empty field as "not given".
QString setPath(QString& target, const QString& value) {
    if (value.isEmpty()) return QStringLiteral("needs a file name");
    target = value;
    return {};
}

// Why `value` does not fit `key` of `section`; "?" for a key the section does not have.
QString setKey(AgentConfig& config, const QString& section, InstrumentConfig* instrument,
               const QString& key, const QString& value) {
    // An instrument pointer decides before the section name does, so inside an [instrument NAME]
    // section the keys of the other sections are unknown.
    if (instrument) {
        if (key == "site") {
            // Stored even when the name is refused; both callers give up on the first reason
            // returned.
            instrument->site = value;
            return checkName(value);
        }
        if (key == "port") return setPath(instrument->port, value);
        if (key == "wiring") {
            const auto wiring = MeasFrame::wiringCode(value.toStdString());
            if (!wiring) return QStringLiteral("'%1' is no wiring (3L-1N or 3L)").arg(value);
            instrument->wiring = *wiring;
            return {};
        }
    } else if (section == "mqtt") {
        MqttConfig& mqtt = config.mqtt;
        if (key == "url") return setMqttUrl(mqtt, value);
        if (key == "user") return setPath(mqtt.user, value);
        if (key == "password-file") return setPath(mqtt.passwordFile, value);
        if (key == "ca-file") return setPath(mqtt.caFile, value);
        if (key == "cert-file") return setPath(mqtt.certFile, value);
        if (key == "key-file") return setPath(mqtt.keyFile, value);
        if (key == "discovery") return setBool(mqtt.discovery, value);
    } else if (section == "influxdb") {
        InfluxConfig& influx = config.influx;
        if (key == "url") return setInfluxUrl(influx, value);
        if (key == "db") return setPath(influx.db, value);
        if (key == "user") return setPath(influx.user, value);
        if (key == "password-file") return setPath(influx.passwordFile, value);
        if (key == "org") return setPath(influx.org, value);
        if (key == "bucket") return setPath(influx.bucket, value);
        if (key == "token-file") return setPath(influx.tokenFile, value);
    } else if (section == "agent") {
        if (key == "state-dir") return setPath(config.stateDir, value);
        if (key == "max-outbox-mb") {
            bool ok = false;
            const double mb = value.toDouble(&ok);
            // The upper bound of 1048576 MB is 2^40 bytes, which fits a qint64 easily. Fractions
            // are allowed: 0.5 gives 524288 bytes.
            if (!ok || mb <= 0 || mb > 1024 * 1024)
                return QStringLiteral("'%1' is no size in MB from above 0 up to 1048576")
                    .arg(value);
            config.maxOutboxBytes = static_cast<qint64>(mb * 1024 * 1024);
            return {};
        }
    }
    // Reached by unknown keys in any section. The caller turns the mark into a message, because
    // only it knows the line and the section's title.
    return QStringLiteral("?");
}

// Lists for the error message what setKey() accepts; the two are kept in step by hand, so a key
// added there belongs here too.
QString keysOf(const QString& section, bool instrument) {
    if (instrument) return QStringLiteral("site, port, wiring");
    if (section == "mqtt")
        return QStringLiteral("url, user, password-file, ca-file, cert-file, key-file, discovery");
    if (section == "influxdb")
        return QStringLiteral("url, db, user, password-file, org, bucket, token-file");
    // What is left is [agent]: read() lets no other section name through.
    return QStringLiteral("state-dir, max-outbox-mb");
}

// What a section of publishers needs, once all its keys are read; empty when complete.
QString checkPublishers(const AgentConfig& config) {
    const InfluxConfig& influx = config.influx;
    if (influx.enabled()) {
        // These tests run from missing keys to contradicting ones, and the first that fails is the
        // one told.
        if (influx.v2() && (influx.org.isEmpty() || influx.tokenFile.isEmpty()))
            return QStringLiteral("InfluxDB 2 (bucket) needs org and token-file too");
        if (!influx.v2() && influx.db.isEmpty())
            return QStringLiteral("InfluxDB needs db (1.x) or bucket, org and token-file (2.x)");
        if (influx.v2() && (!influx.user.isEmpty() || !influx.passwordFile.isEmpty()))
            return QStringLiteral(
                "InfluxDB 2 (bucket) takes a token-file, not user and password-file");
        // Unequal means that exactly one of the two is given. Neither is fine, for a server
        // without authentication.
        if (influx.user.isEmpty() != influx.passwordFile.isEmpty())
            return QStringLiteral("InfluxDB 1.x authentication needs both user and password-file");
    } else if (!influx.db.isEmpty() || !influx.bucket.isEmpty()) {
        // A database or bucket without a url would otherwise leave InfluxDB silently switched off.
        return QStringLiteral("InfluxDB needs its url");
    }
    const MqttConfig& mqtt = config.mqtt;
    if (!mqtt.enabled() && (!mqtt.user.isEmpty() || !mqtt.caFile.isEmpty()))
        return QStringLiteral("MQTT needs its url");
    // Not tied to a url, unlike the test above it: a password file without a user is refused in
    // either case.
    if (!mqtt.passwordFile.isEmpty() && mqtt.user.isEmpty())
        return QStringLiteral("an MQTT password-file needs a user");
    if (mqtt.certFile.isEmpty() != mqtt.keyFile.isEmpty())
        return QStringLiteral("an MQTT client certificate needs both cert-file and key-file");
    if ((!mqtt.caFile.isEmpty() || !mqtt.certFile.isEmpty()) && mqtt.enabled() && !mqtt.tls)
        return QStringLiteral("ca-file and cert-file are for mqtts:// URLs");
    return {};
}

}  // namespace

// Reads line by line and stops at the first error, which names the file and, where one line is to
// blame, its number. Instruments are appended to those config already holds.
QString AgentConfigFile::read(const QString& path, AgentConfig& config) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
    // Text mode has already turned CRLF into a plain line feed, so files from Windows split the
    // same way.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QString section;
    // An index and not a pointer, because appending to the list may move its elements; -1 means
    // the current section is no instrument.
    int instrumentIndex = -1;
    QSet<QString> seenKeys;
    QSet<QString> seenSections;
    const auto at = [&path](int line) { return QStringLiteral("%1:%2: ").arg(path).arg(line); };
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        const QString text = lines[n].trimmed();
        // Comments take whole lines only. In "db = power # main" the value is "power # main".
        if (text.isEmpty() || text.startsWith(u'#') || text.startsWith(u';')) continue;
        if (text.startsWith(u'[')) {
            if (!text.endsWith(u']'))
                return at(lineNo) + QStringLiteral("a section header ends with ]");
            // Cuts off the brackets and folds white space, so "[ instrument   main ]" becomes
            // "instrument main".
            const QString header = text.mid(1, text.size() - 2).simplified();
            // Keys are unique per section only: url may stand in both [mqtt] and [influxdb].
            seenKeys.clear();
            instrumentIndex = -1;
            if (header.startsWith(QLatin1String("instrument "))) {
                // 11 is the length of "instrument " with its space, so "instrument main" gives
                // "main". A name with a space inside, as in "instrument a b", then fails
                // checkName().
                const QString name = header.mid(11);
                if (const QString why = checkName(name); !why.isEmpty())
                    return at(lineNo) + QStringLiteral("instrument name ") + why;
                for (const InstrumentConfig& other : config.instruments)
                    if (other.name == name)
                        return at(lineNo) + QStringLiteral(
                                                "[instrument %1] is given twice (first "
                                                "on line %2)")
                                                .arg(name)
                                                .arg(other.line);
                // Wiring starts as 3L-1N, which is why the check for missing keys below asks only
                // for site and port. The line number is kept for messages that come after the
                // whole file was read.
                config.instruments.append({name, {}, {}, MeasFrame::wiring3L1N, lineNo});
                instrumentIndex = static_cast<int>(config.instruments.size() - 1);
                // The full header, so that later messages can say [instrument main].
                section = header;
                continue;
            }
            if (header != "agent" && header != "mqtt" && header != "influxdb")
                return at(lineNo) + QStringLiteral("unknown section [%1]; the sections are %2")
                                        .arg(header, kSections);
            // Instrument headers never get here: they may repeat with different names and have
            // their own check above.
            if (seenSections.contains(header))
                return at(lineNo) + QStringLiteral("[%1] is given twice").arg(header);
            seenSections.insert(header);
            section = header;
            continue;
        }
        // Splits at the first '=', so a value may hold more of them: "password-file = /etc/a=b"
        // gives "/etc/a=b".
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0)
            return at(lineNo) +
                   QStringLiteral("'%1' is neither a [section] nor a key = value").arg(text);
        const QString key = text.left(eq).trimmed();
        const QString value = text.mid(eq + 1).trimmed();
        if (section.isEmpty())
            return at(lineNo) + QStringLiteral("key '%1' comes before any section").arg(key);
        // Taken anew for each line, as a pointer from before an append could be stale.
        InstrumentConfig* instrument =
            instrumentIndex >= 0 ? &config.instruments[instrumentIndex] : nullptr;
        if (seenKeys.contains(key))
            return at(lineNo) + QStringLiteral("key '%1' is given twice in [%2]").arg(key, section);
        seenKeys.insert(key);
        const QString why = setKey(config, section, instrument, key, value);
        // Has to be tested before the general case, which would print the bare question mark as
        // the reason.
        if (why == "?")
            return at(lineNo) + QStringLiteral("unknown key '%1' in [%2]; its keys are %3")
                                    .arg(key, section, keysOf(section, instrument));
        if (!why.isEmpty()) return at(lineNo) + QStringLiteral("key '%1': %2").arg(key, why);
    }
    // Possible only after the last line, since keys may come in any order. The message points to
    // the section's header line.
    for (const InstrumentConfig& instrument : config.instruments) {
        QStringList missing;
        if (instrument.site.isEmpty()) missing << "site";
        if (instrument.port.isEmpty()) missing << "port";
        if (!missing.isEmpty())
            return at(instrument.line) + QStringLiteral("[instrument %1] needs %2")
                                             .arg(instrument.name, missing.join(" and "));
    }
    // No line number here: what is wrong lies between keys, which may be far apart.
    if (const QString why = checkPublishers(config); !why.isEmpty())
        return QStringLiteral("%1: %2").arg(path, why);
    return {};
}

// Apart from name, which fromCommandLine() reads directly, each option needs a row in its kOptions
// table to have an effect.
QList<QCommandLineOption> AgentConfigFile::options() {
    const auto value = [](const char* name, const char* help, const char* valueName) {
        return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help),
                                  QString::fromLatin1(valueName));
    };
    return {
        value("port", "The instrument's serial port (one instrument).", "PORT"),
        value("wiring", "Its wiring: 3L-1N or 3L.", "WIRING"),
        value("site", "Its site (letters, digits, - and _).", "SITE"),
        value("name", "Its name (letters, digits, - and _).", "NAME"),
        value("mqtt", "The MQTT broker: mqtt://HOST:PORT or mqtts://HOST:PORT.", "URL"),
        value("mqtt-user", "The MQTT user name.", "USER"),
        value("mqtt-password-file", "A file only its owner may read, holding the password.",
              "FILE"),
        value("mqtt-ca-file", "The CA certificate the broker's is checked against.", "FILE"),
        value("mqtt-cert-file", "The client certificate.", "FILE"),
        value("mqtt-key-file", "The client certificate's key.", "FILE"),
        value("influx-url", "InfluxDB: http://HOST:PORT.", "URL"),
        value("influx-db", "The InfluxDB 1.x database.", "DB"),
        value("influx-user", "The InfluxDB 1.x user.", "USER"),
        value("influx-password-file", "A file only its owner may read, holding its password.",
              "FILE"),
        value("influx-org", "The InfluxDB 2.x organization.", "ORG"),
        value("influx-bucket", "The InfluxDB 2.x bucket.", "BUCKET"),
        value("influx-token-file", "A file only its owner may read, holding the token.", "FILE"),
        value("state-dir", "Where the outbox is kept.", "DIR"),
        value("max-outbox-mb", "The outbox's bound in MB (512).", "MB"),
    };
}

// Feeds the given options through setKey() as if they were lines of a file. A publisher or agent
// option replaces what config already holds, while the instrument options together describe one
// more instrument.
QString AgentConfigFile::fromCommandLine(const QCommandLineParser& parser, AgentConfig& config) {
    struct Option {
        const char* name;
        const char* section;
        const char* key;
    };
    // Maps an option to the section and key it stands for. Every pair here is one that setKey()
    // knows, so its "?" does not come up on this path.
    static const Option kOptions[] = {
        {"mqtt", "mqtt", "url"},
        {"mqtt-user", "mqtt", "user"},
        {"mqtt-password-file", "mqtt", "password-file"},
        {"mqtt-ca-file", "mqtt", "ca-file"},
        {"mqtt-cert-file", "mqtt", "cert-file"},
        {"mqtt-key-file", "mqtt", "key-file"},
        {"influx-url", "influxdb", "url"},
        {"influx-db", "influxdb", "db"},
        {"influx-user", "influxdb", "user"},
        {"influx-password-file", "influxdb", "password-file"},
        {"influx-org", "influxdb", "org"},
        {"influx-bucket", "influxdb", "bucket"},
        {"influx-token-file", "influxdb", "token-file"},
        {"state-dir", "agent", "state-dir"},
        {"max-outbox-mb", "agent", "max-outbox-mb"},
        {"site", "", "site"},
        {"port", "", "port"},
        {"wiring", "", "wiring"},
    };
    InstrumentConfig instrument;
    instrument.name = parser.value("name");
    bool anyInstrument = parser.isSet("name");
    for (const Option& option : kOptions) {
        // Options not given are skipped, so what config already holds stays.
        if (!parser.isSet(option.name)) continue;
        // A row without a section belongs to the instrument, and a single such option is enough to
        // announce one.
        const bool ofInstrument = !*option.section;
        anyInstrument = anyInstrument || ofInstrument;
        const QString why = setKey(config, option.section, ofInstrument ? &instrument : nullptr,
                                   option.key, parser.value(option.name));
        if (!why.isEmpty()) return QStringLiteral("--%1: %2").arg(option.name, why);
    }
    if (anyInstrument) {
        QStringList missing;
        // Stricter than the file: wiring has to be given here as well, where a section in the file
        // falls back to 3L-1N.
        for (const char* option : {"port", "wiring", "site", "name"})
            if (!parser.isSet(option)) missing << QStringLiteral("--%1").arg(option);
        if (!missing.isEmpty())
            return QStringLiteral("an instrument on the command line needs %1")
                .arg(missing.join(", "));
        if (const QString why = checkName(instrument.name); !why.isEmpty())
            return QStringLiteral("--name: ") + why;
        // No comparison with the instruments already there; checkCollisions() finds a name used
        // twice.
        config.instruments.append(instrument);
    }
    return checkPublishers(config);
}

namespace {

// What one instrument is known by to a broker and to Home Assistant.
QSet<QString> idsOf(const AgentConfig& config, const InstrumentConfig& instrument) {
    // The topic prefix counts even when MQTT is off, so instruments that share one are refused in
    // that case as well.
    QSet<QString> ids{Payload::topicPrefix(instrument.site, instrument.name)};
    if (!config.mqtt.enabled() || !config.mqtt.discovery) return ids;
    // Asks for the same configs that Agent::start() hands to the publisher, so the comparison is
    // made on the real topics and ids and follows any change in how they are formed.
    for (const RetainedMessage& message :
         Payload::discoveryConfigs(instrument.site, instrument.name, instrument.wiring)) {
        ids.insert(QString::fromUtf8(message.topic));
        const QString uniqueId =
            QJsonDocument::fromJson(message.payload).object().value("unique_id").toString();
        // An empty id would match that of every other instrument without one and report a
        // collision that is none.
        if (!uniqueId.isEmpty()) ids.insert(uniqueId);
    }
    return ids;
}

// The line tells where the instrument came from: read() stores numbers from 1 up, and anything
// else is taken for the command line.
QString describe(const InstrumentConfig& instrument) {
    return QStringLiteral("[instrument %1] (site %2%3)")
        .arg(instrument.name, instrument.site,
             instrument.line > 0 ? QStringLiteral(", line %1").arg(instrument.line)
                                 : QStringLiteral(", on the command line"));
}

// Two instruments of one name (the outbox, the logs and the counts know an instrument by its
// name), or whose topics or Home Assistant ids would be the same string; empty if none.
QString checkCollisions(const AgentConfig& config) {
    // Runs parallel to config.instruments: seen[i] holds the ids of instrument i, which lets the
    // message below name the other one by the same index.
    QList<QSet<QString>> seen;
    for (const InstrumentConfig& instrument : config.instruments) {
        for (const InstrumentConfig& other : config.instruments) {
            // Stops at the instrument itself, so each pair is compared once, and the message names
            // the earlier one first. With a, b and c the pairs are a-b, a-c and b-c.
            if (&other == &instrument) break;
            if (other.name == instrument.name)
                return QStringLiteral(
                           "%1 and %2 have the same name; an agent tells its instruments apart "
                           "by name, so give each a name of its own")
                    .arg(describe(other), describe(instrument));
        }
        const QSet<QString> ids = idsOf(config, instrument);
        for (qsizetype other = 0; other < seen.size(); ++other) {
            if (!ids.intersects(seen[other])) continue;
            // intersect() changes the set it is called on, hence the copy. QSet has no fixed
            // order, so the sort makes the same configuration name the same id on every run.
            QStringList shared = QSet<QString>(ids).intersect(seen[other]).values();
            shared.sort();
            return QStringLiteral(
                       "%1 and %2 would share %3 on the broker or in Home Assistant, and "
                       "each would hide the other; rename one of them")
                .arg(describe(config.instruments[other]), describe(instrument), shared.first());
        }
        seen.append(ids);
    }
    return {};
}

}  // namespace

// Meant for the finished configuration, after file and command line have both been taken in, since
// either may supply the instrument or the publisher. Cheap tests come first, those that touch
// files last.
QString AgentConfigFile::checkComplete(const AgentConfig& config) {
    if (config.instruments.isEmpty())
        return QStringLiteral(
            "no instrument to poll: give [instrument NAME] sections in the "
            "configuration, or --port, --wiring, --site and --name");
    if (!config.mqtt.enabled() && !config.influx.enabled())
        return QStringLiteral(
            "nowhere to publish: give an MQTT broker ([mqtt] url, --mqtt) or "
            "InfluxDB ([influxdb] url, --influx-url)");
    if (const QString why = checkCollisions(config); !why.isEmpty()) return why;
    // The secrets are read only to learn whether they can be; their text is dropped here, and
    // Agent::start() reads them again.
    QString error;
    if (!config.mqtt.passwordFile.isEmpty())
        readSecretFile(config.mqtt.passwordFile, QStringLiteral("the MQTT password"), error);
    if (error.isEmpty() && !config.influx.tokenFile.isEmpty())
        readSecretFile(config.influx.tokenFile, QStringLiteral("the InfluxDB token"), error);
    if (error.isEmpty() && !config.influx.passwordFile.isEmpty())
        readSecretFile(config.influx.passwordFile, QStringLiteral("the InfluxDB password"), error);
    if (!error.isEmpty()) return error;
    // Tests only that the files can be read; whether they hold a usable certificate or key does
    // not show here.
    for (const QString& file : {config.mqtt.caFile, config.mqtt.certFile, config.mqtt.keyFile})
        if (!file.isEmpty() && !QFileInfo(file).isReadable())
            return QStringLiteral("cannot read %1").arg(file);
    return {};
}

// The configured directory wins, then the one systemd passes in, then a place in the home
// directory.
QString AgentConfigFile::stateDir(const AgentConfig& config) {
    if (!config.stateDir.isEmpty()) return config.stateDir;
    // systemd's StateDirectory= may list several, separated by colons; ours is the first.
    const QString fromService = qEnvironmentVariable("STATE_DIRECTORY").section(u':', 0, 0);
    if (!fromService.isEmpty()) return fromService;
    return QDir::homePath() + QStringLiteral("/.local/state/korvane");
}

QString withoutCredentials(const QString& url) {
    // By hand: a URL too broken for QUrl still shows its scheme and host.
    static const QRegularExpression userInfo(QStringLiteral("^([^:/?#]*://)[^@]*@"));
    return QString(url).replace(userInfo, QStringLiteral("\\1"));
}

// Sets error only on failure and never clears it, so callers can chain several reads and stop at
// the first error. An empty result alone is no failure: a file with an empty first line gives one
// too.
QString readSecretFile(const QString& path, const QString& what, QString& error) {
    struct stat info {};
    // stat() follows symbolic links, so the mode tested below is that of the file itself and not
    // of a link to it.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        error = QStringLiteral("cannot read %1 from %2: %3")
                    .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    // Any right for group or others is too much, not just reading: 0600 and 0400 pass, 0640 and
    // 0610 are refused.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = QStringLiteral("%1 in %2 may be read by others (mode %3); refused: chmod 600 %2")
                    .arg(what, path)
                    .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return {};
    }
    QFile file(path);
    // The mode can be right and the file still not open, for instance when it belongs to another
    // user.
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1 from %2: %3").arg(what, path, file.errorString());
        return {};
    }
    // The first line, without its line end: editors add one.
    return QString::fromUtf8(file.readLine()).trimmed();
}
