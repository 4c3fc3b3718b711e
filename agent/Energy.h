// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The energy counters the agent keeps per instrument for Home Assistant's Energy dashboard:
// PT integrated into energy imported (PT > 0) and exported (PT < 0, counted up), QT into
// reactive energy (either sign, counted up), each by the trapezoid between consecutive
// readings. Only readings close in time are joined: a first reading, a silence, a lost port
// or a restart adds nothing for the time it hides, so a counter never guesses.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

#include "meas/NumericReadings.h"

struct EnergyTotals {
    double importKwh = 0;
    double exportKwh = 0;
    double reactiveKvarh = 0;
    qint64 countedToMs = 0;  // the time of the last reading they count, 0: none
    bool operator==(const EnergyTotals&) const = default;
};

// One row per counter: its machine key, name, unit, Home Assistant device class, the reading
// it integrates (a wiring that does not measure that reading has no such counter) and the
// decimals it is shown with.
struct EnergyColumn {
    const char* key;
    const char* name;
    const char* unit;
    const char* deviceClass;
    Reading from;
    std::int8_t decimals;
    double EnergyTotals::*total;
};

inline constexpr std::array<EnergyColumn, 3> kEnergyColumns{{
    {"energy_import", "Energy import", "kWh", "energy", rdPT, 3, &EnergyTotals::importKwh},
    {"energy_export", "Energy export", "kWh", "energy", rdPT, 3, &EnergyTotals::exportKwh},
    {"reactive_energy", "Reactive energy", "kvarh", "reactive_energy", rdQT, 3,
     &EnergyTotals::reactiveKvarh},
}};

namespace Energy {
// Readings further apart than this are not joined.
constexpr qint64 kMaxGapMs = 5000;
// A counter as it is published: four decimals (0.1 Wh), fixed, so that Home Assistant sees
// it grow by the smallest step and never step back.
QByteArray text(double total);

// The trapezoid under the straight line from `from` to `to` over `hours`, split at its
// zero crossing: first the area above zero, then the one below it, both counted up.
std::array<double, 2> trapezoid(double from, double to, double hours);
}  // namespace Energy

class EnergyMeter {
  public:
    // Adds what PT and QT did since the previous reading when it is close enough; a reading
    // without PT or QT (over range) breaks the chain for that one.
    void add(const QDateTime& time, const NumericReply& reply);
    // The next reading joins nothing: the instrument went silent or the port was lost.
    void interrupt() { last_.reset(); }

    const EnergyTotals& totals() const { return totals_; }
    void setTotals(const EnergyTotals& totals) { totals_ = totals; }

  private:
    struct Last {
        qint64 ms = 0;
        std::optional<double> pt, qt;
    };
    std::optional<Last> last_;
    EnergyTotals totals_;
};

// The counters of one instrument on disk, in a small file of their own in the state
// directory, with the time of the last reading they count. Written up to once a second, so
// cheaply: one write of a record into one of two slots in turn, each with its sequence number
// and checksum. A killed agent leaves whole records; a write torn by a power cut leaves the
// other slot, one write older.
class EnergyStore {
  public:
    explicit EnergyStore(QString path) : path_(std::move(path)) {}
    ~EnergyStore();
    EnergyStore(const EnergyStore&) = delete;
    EnergyStore& operator=(const EnergyStore&) = delete;

    // The counts kept; empty when they were read or there is no file yet (zero), else why
    // the file cannot be used.
    QString load(EnergyTotals& totals);
    // Empty on success, else the system's reason.
    QString save(const EnergyTotals& totals);
    const QString& path() const { return path_; }

    static constexpr int kSlotBytes = 128;

  private:
    QString path_;
    int fd_ = -1;
    quint64 sequence_ = 0;  // of the newest record
};
