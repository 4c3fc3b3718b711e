// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cuts the byte stream of the line into reads: a read ends when the line has
// been silent for kSilenceMs (the caller's timer calls takeAll), when kMaxRead
// bytes have come, or as soon as the bytes buffered hold a frame of the
// expected reply's length with a good CRC. Such a frame ends at its last byte:
// the bytes after it (a copy the line made, the next reply) start a read of
// their own, and other bytes before it are dropped (a whole frame before it is
// a read of its own).

#include <QByteArray>
#include <functional>

class ReadAssembler {
  public:
    static constexpr int kSilenceMs = 120;
    static constexpr int kMaxRead = 1024;

    using Deliver = std::function<void(const QByteArray&)>;

    void expect(int length) { expected_ = length; }
    void setEarlyCompletion(bool on) { early_ = on; }

    // Adds bytes that arrived together; hands every completed read to deliver.
    void append(const char* data, qsizetype size, const Deliver& deliver);
    bool pending() const { return !buffer_.isEmpty(); }
    // The bytes buffered can still become the expected reply: its address, function
    // and byte count so far, and fewer bytes than it has.
    bool awaitsRest() const;
    // The line fell silent: whatever is buffered is one read.
    QByteArray takeAll();
    void clear();

  private:
    static bool isFrame(const char* data, qsizetype size);
    void cutFrames(const Deliver& deliver);

    QByteArray buffer_;
    int expected_ = 0;
    bool early_ = true;
};
