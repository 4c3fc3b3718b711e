// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/Energy.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kMsPerHour = 3600.0 * 1000.0;

std::optional<double> value(const NumericReply& reply, Reading r) {
    if (!measuredIn(r, reply.wiring) || !reply[r]) return std::nullopt;
    return reply[r]->toDouble();
}

}  // namespace

QByteArray Energy::text(double total) {
    return QByteArray::number(total, 'f', 4);
}

std::array<double, 2> Energy::trapezoid(double from, double to, double hours) {
    if (from >= 0 && to >= 0) return {(from + to) / 2 * hours, 0.0};
    if (from <= 0 && to <= 0) return {0.0, -(from + to) / 2 * hours};
    // Opposite signs: where the line crosses zero, as a share of the interval.
    const double crossing = from / (from - to);
    const double above = (from > 0 ? from * crossing : to * (1 - crossing)) / 2 * hours;
    const double below = -(from < 0 ? from * crossing : to * (1 - crossing)) / 2 * hours;
    return {above, below};
}

void EnergyMeter::add(const QDateTime& time, const NumericReply& reply) {
    const Last now{time.toMSecsSinceEpoch(), value(reply, rdPT), value(reply, rdQT)};
    if (last_) {
        const qint64 gap = now.ms - last_->ms;
        if (gap > 0 && gap <= Energy::kMaxGapMs) {
            const double hours = gap / kMsPerHour;
            if (last_->pt && now.pt) {
                const auto [imported, exported] = Energy::trapezoid(*last_->pt, *now.pt, hours);
                totals_.importKwh += imported;
                totals_.exportKwh += exported;
            }
            if (last_->qt && now.qt) {
                const auto [inductive, capacitive] = Energy::trapezoid(*last_->qt, *now.qt, hours);
                totals_.reactiveKvarh += inductive + capacitive;
            }
        }
    }
    last_ = now;
}

QString EnergyFile::load(const QString& path, EnergyTotals& totals) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    EnergyTotals read;
    int found = 0;
    while (!file.atEnd()) {
        const QList<QByteArray> words = file.readLine().simplified().split(' ');
        if (words.size() != 2) continue;
        for (const EnergyColumn& column : kEnergyColumns) {
            if (words[0] != column.key) continue;
            bool ok = false;
            const double v = words[1].toDouble(&ok);
            if (!ok || !(v >= 0))
                return QStringLiteral("%1: '%2' is no count of %3")
                    .arg(path, QString::fromUtf8(words[1]), QString::fromLatin1(column.unit));
            read.*column.total = v;
            ++found;
        }
    }
    if (found != static_cast<int>(kEnergyColumns.size()))
        return QStringLiteral("%1 lacks a counter").arg(path);
    totals = read;
    return {};
}

QString EnergyFile::save(const QString& path, const EnergyTotals& totals) {
    QByteArray text;
    for (const EnergyColumn& column : kEnergyColumns)
        // Every bit of the double: a count read back is the count written.
        text +=
            QByteArray(column.key) + ' ' + QByteArray::number(totals.*column.total, 'g', 17) + '\n';
    // Not QSaveFile: it syncs the disk at every reading. A rename is enough for a killed
    // agent, as the outbox's log is.
    const QString temporary = path + QStringLiteral(".new");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write %1: %2").arg(temporary, file.errorString());
    if (file.write(text) != text.size() || !file.flush()) {
        const QString why = file.errorString();
        file.close();
        file.remove();
        return QStringLiteral("cannot write %1: %2").arg(temporary, why);
    }
    file.close();
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(path).constData()) != 0)
        return QStringLiteral("cannot replace %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}
