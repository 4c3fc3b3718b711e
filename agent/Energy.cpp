// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/Energy.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <utility>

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
    totals_.countedToMs = now.ms;
}

namespace {

// "korvane-energy SEQ IMPORT EXPORT REACTIVE COUNTED-TO-MS CRC", padded with spaces to a
// slot. (An earlier release wrote no COUNTED-TO-MS.)
QByteArray record(quint64 sequence, const EnergyTotals& totals) {
    QByteArray text = "korvane-energy " + QByteArray::number(sequence);
    // Every bit of the double: a count read back is the count written.
    for (const EnergyColumn& column : kEnergyColumns)
        text += ' ' + QByteArray::number(totals.*column.total, 'g', 17);
    text += ' ' + QByteArray::number(totals.countedToMs);
    text += ' ' + QByteArray::number(qChecksum(text));
    return text.leftJustified(EnergyStore::kSlotBytes - 1, ' ') + '\n';
}

std::optional<std::pair<quint64, EnergyTotals>> parse(const QByteArray& slot) {
    const QList<QByteArray> words = slot.simplified().split(' ');
    if ((words.size() != 6 && words.size() != 7) || words[0] != "korvane-energy")
        return std::nullopt;
    const QByteArray text = words.mid(0, words.size() - 1).join(' ');
    bool ok = false;
    if (words.last().toUInt(&ok) != qChecksum(text) || !ok) return std::nullopt;
    const quint64 sequence = words[1].toULongLong(&ok);
    if (!ok) return std::nullopt;
    EnergyTotals totals;
    for (int i = 0; i < 3; ++i) {
        const double v = words[2 + i].toDouble(&ok);
        if (!ok || !(v >= 0)) return std::nullopt;
        totals.*kEnergyColumns[i].total = v;
    }
    if (words.size() == 7) {
        totals.countedToMs = words[5].toLongLong(&ok);
        if (!ok) return std::nullopt;
    }
    return std::pair{sequence, totals};
}

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

EnergyStore::~EnergyStore() {
    if (fd_ >= 0) ::close(fd_);
}

QString EnergyStore::load(EnergyTotals& totals) {
    QFile file(path_);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path_, file.errorString());
    const QByteArray content = file.read(2 * kSlotBytes + 1);
    // Created but never written: the agent was stopped before its first count.
    if (content.isEmpty()) return {};
    std::optional<std::pair<quint64, EnergyTotals>> newest;
    if (content.size() <= 2 * kSlotBytes)
        for (int slot = 0; slot * kSlotBytes < content.size(); ++slot) {
            const auto read = parse(content.mid(slot * kSlotBytes, kSlotBytes));
            if (read && (!newest || read->first > newest->first)) newest = read;
        }
    if (!newest) return QStringLiteral("%1 holds no energy counts").arg(path_);
    sequence_ = newest->first;
    totals = newest->second;
    return {};
}

QString EnergyStore::save(const EnergyTotals& totals) {
    if (fd_ < 0) {
        fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return QStringLiteral("cannot write %1: %2").arg(path_, systemReason());
    }
    const quint64 sequence = sequence_ + 1;
    const QByteArray text = record(sequence, totals);
    // Never over the newest record: a torn write leaves that one whole.
    const off_t at = static_cast<off_t>(sequence % 2) * kSlotBytes;
    const ssize_t written = ::pwrite(fd_, text.constData(), text.size(), at);
    if (written != text.size())
        return QStringLiteral("cannot write %1: %2")
            .arg(path_, written < 0 ? systemReason() : QStringLiteral("the disk is full"));
    sequence_ = sequence;
    return {};
}
