// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortErrors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "PortList.h"
#include "PortUrl.h"
#include "ProgramState.h"

namespace {

// In the window's language; English in korvane-cli and korvane-agent, which load no translation.
struct PortErrorText {
    Q_DECLARE_TR_FUNCTIONS(PortErrors)
};

}  // namespace

QString notSerialDevice(const QString& device) {
    struct stat st;
    if (::stat(QFile::encodeName(device).constData(), &st) != 0 || S_ISCHR(st.st_mode)) return {};
    return PortErrorText::tr("%1 is not a serial device").arg(device);
}

QString portOpenError(const QString& device, QSerialPort::SerialPortError error,
                      const QString& systemText) {
    switch (error) {
        case QSerialPort::NoError:
        case QSerialPort::DeviceNotFoundError:
            return {};
        case QSerialPort::PermissionError:
            // The port also refuses when another program holds it or its lock:
            // only a device we may not use at all calls for the group.
            if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0 &&
                errno == EACCES)
                return PortErrorText::tr(
                           "permission denied on %1: add your user to the dialout group "
                           "(sudo usermod -aG dialout $USER) and log in again")
                    .arg(device);
            return PortErrorText::tr(
                       "%1 is busy: another program is using it or holds its lock; close that "
                       "program and try again")
                .arg(device);
        case QSerialPort::UnsupportedOperationError:
            return PortErrorText::tr("%1 is not a serial device").arg(device);
        default:
            return PortErrorText::tr("cannot open %1: %2").arg(device, systemText);
    }
}

QString givenPortsProblem(const QStringList& ports) {
    // Not shown: the window and korvane-cli say it on the terminal, of their options.
    if (ports.size() > kScanSlots)
        return QStringLiteral("at most %1 --port options: the scan has %1 port slots (%2 given)")
            .arg(kScanSlots)
            .arg(ports.size());
    for (const QString& port : ports) {
        if (isPortUrl(port)) {
            QString error;
            const auto url = parsePortUrl(port, &error);
            if (!url) return error;
            if (const QString unresolved = unresolvedHost(*url); !unresolved.isEmpty())
                return unresolved;
            continue;
        }
        const QString path = PortList::givenPortPath(port);
        if (!QFileInfo::exists(path)) return PortErrorText::tr("no such port: %1").arg(port);
        if (const QString problem = notSerialDevice(path); !problem.isEmpty()) return problem;
    }
    return {};
}
