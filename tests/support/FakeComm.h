// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A serial component that records what the program does with it and lets a
// test raise receive events.

#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "link/TComm.h"

class FakeComm : public TComm {
  public:
    using Bytes = std::vector<std::uint8_t>;

    void StartComm() override {
        opened << CommName;
        open = devicePresent;
    }
    void StopComm() override {
        if (open) ++closes;
        open = false;
    }
    bool WriteCommData(const std::uint8_t* buffer, std::uint16_t size) override {
        if (!open || size == 0) return false;
        written.emplace_back(buffer, buffer + size);
        return true;
    }
    void ExpectReply(int length) override { expected = length; }
    bool Receiving() const override { return receiving; }
    QString DevicePath() const override { return open ? QStringLiteral("/dev/fake") : QString(); }
    QString OpenError() const override { return openError; }
    void TryFirst(const QString& device) override { first = device; }
    bool FirstDeviceBack() override { return std::exchange(firstBack, false); }

    QString openError;  // why the port failed, as the real port tells it

    // The device went away: closed, then reported as the real port does.
    void lose() {
        open = false;
        if (OnPortLost) OnPortLost();
    }
    void receive(const Bytes& bytes) {
        OnReceiveData(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    }
    // Register addresses of the requests written so far, in order.
    std::vector<int> registers() const {
        std::vector<int> regs;
        for (const Bytes& frame : written) regs.push_back(frame[2] * 256 + frame[3]);
        return regs;
    }

    bool devicePresent = true;
    bool open = false;
    int closes = 0;
    int expected = 0;
    bool receiving = false;  // a read has begun
    QString first;           // what TryFirst was given
    bool firstBack = false;  // FirstDeviceBack's next answer
    QStringList opened;
    std::vector<Bytes> written;
};

// Appends the CRC, low byte first.
FakeComm::Bytes withCrc(FakeComm::Bytes bytes);
