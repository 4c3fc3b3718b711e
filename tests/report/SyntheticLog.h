// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Live logs with known answers, made fast: the cells after the time come from the live log's
// own writer once per state of the site, and only the time cell is written per row.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTimeZone>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>

#include "export/ReadingsCsv.h"
#include "meas/NumericReadings.h"
#include "sim/InstrumentModel.h"

namespace Synthetic {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// A balanced four-wire site at 230 V, 10 A per phase at unity power factor, 50 Hz.
inline Sim::Readings site() {
    Sim::Readings r;
    r.volts = {230, 230, 230};
    r.amps = {10, 10, 10};
    r.voltPhasor = {0, 240, 120};
    r.ampPhasor = {0, 240, 120};
    return r;
}

// A balanced three-wire site at 400 V line to line, unity power factor: Uab leads Ia by 30
// degrees, Ucb lags Ic by 30.
inline Sim::Readings threeWireSite() {
    Sim::Readings r = site();
    r.wiring = MeasFrame::wiring3L;
    r.lineToLine = true;
    r.volts = {400, 0, 400};
    r.voltPhasor = {30, 0, 90};
    r.amps = {10, 0, 10};
    r.ampPhasor = {0, 0, 120};
    return r;
}

inline NumericReply reply(const Sim::Readings& r) {
    const Frame frame = Sim::encodeMeasFrame(r);
    RecBuffer rec{};
    std::copy(frame.begin(), frame.end(), rec.begin());
    return decodeReply(rec);
}

// The cells after the time, line end included, as the live log writes them.
inline QByteArray tail(const NumericReply& reply) {
    const QByteArray row = ReadingsCsv::liveRow(QDateTime::currentDateTime(), reply);
    return row.mid(row.indexOf(','));
}
inline QByteArray tail(const Sim::Readings& r) {
    return tail(reply(r));
}

// "2026-03-02T00:00:00.000+01:00"
inline QByteArray timeText(std::int64_t utcMs, int offsetSeconds) {
    const std::time_t local = static_cast<std::time_t>((utcMs + offsetSeconds * kSecond) / 1000);
    std::tm tm{};
    gmtime_r(&local, &tm);
    const int minutes = std::abs(offsetSeconds) / 60;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(utcMs % 1000), offsetSeconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

// UTC milliseconds of a local time in a fixed offset.
inline std::int64_t utc(int y, int mo, int d, int h, int mi, int offsetSeconds) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(offsetSeconds)).toMSecsSinceEpoch();
}

// Writes the header, then rows in time order.
class Writer {
  public:
    explicit Writer(const QString& path) : file_(path) {
        file_.open(QIODevice::WriteOnly);
        buffer_.reserve(kFlushAt + 1024);
        buffer_ = ReadingsCsv::liveHeader().toStdString();
    }
    ~Writer() { close(); }
    void row(std::int64_t utcMs, int offsetSeconds, const QByteArray& tail) {
        // The date and hour change rarely: the rest of the time is written digit by digit.
        const std::int64_t hour = (utcMs + offsetSeconds * kSecond) / kHour;
        if (hour != hour_ || offsetSeconds != offset_) {
            hour_ = hour;
            offset_ = offsetSeconds;
            const QByteArray text = timeText(utcMs, offsetSeconds);
            head_ = text.left(14).toStdString();  // yyyy-MM-ddTHH:
            zone_ = text.mid(23).toStdString();   // +hh:mm
        }
        const int ms = static_cast<int>((utcMs + offsetSeconds * kSecond) % kHour);
        char mmss[16];
        std::snprintf(mmss, sizeof mmss, "%02d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
        buffer_ += head_;
        buffer_ += mmss;
        buffer_ += zone_;
        buffer_.append(tail.constData(), tail.size());
        if (buffer_.size() > kFlushAt) flush();
    }
    void close() {
        if (!file_.isOpen()) return;
        flush();
        file_.close();
    }

  private:
    static constexpr std::size_t kFlushAt = 1 << 22;
    void flush() {
        file_.write(buffer_.data(), static_cast<qint64>(buffer_.size()));
        buffer_.clear();  // keeps its capacity
    }
    QFile file_;
    std::string buffer_;
    std::int64_t hour_ = -1;
    int offset_ = 0;
    std::string head_, zone_;
};

}  // namespace Synthetic
