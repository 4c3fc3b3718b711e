// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts the front ends show of a session: the status boxes, the port's
// tooltip and the message line, made from the session's typed state.

#include <QString>

#include "link/Link.h"
#include "records/RecordDownload.h"

namespace SessionText {
// " COM3" for the slot opened last; " Com Status " before the first.
QString port(int slot);
// " Connected" while the instrument answers; " Unconnect" before and while lost or silent.
QString health(LinkHealth health);
// The device in use, why a port could not be opened, or since when the instrument is
// silent or lost.
QString portHint(const PortNote& note);
// Why the link box says " Unconnect": no instrument found yet, or since when it is lost or
// silent, so that the readings shown are stale. Empty while connected.
QString healthHint(LinkHealth health, const PortNote& note);
// The port in use for the status bar: "/dev/ttyUSB0 · FT232R USB UART" with the USB adapter's
// name, the path or URL alone without one.
QString deviceInUse(const QString& device, const QString& adapter);
// Why no instrument is connected, in words with what to do; empty while connected.
// `chosenPort`: the one port the scan probes, empty while it probes them all.
QString notConnected(LinkHealth health, const PortNote& note, const QString& chosenPort);
// " 12" once the instrument told its record total; six spaces before.
QString recordTotal(const RecordDownload& download, const ProgramState& st);
}  // namespace SessionText

// The message line is editable: what the operator typed there stays until
// the program writes it again, even with the text it already holds. So each
// write is counted, not only the text kept.
class MessageLine {
  public:
    MessageLine& operator=(const QString& text) {
        text_ = text;
        ++writes_;
        return *this;
    }
    operator const QString&() const { return text_; }
    const QString& text() const { return text_; }
    int writes() const { return writes_; }
    void clear() { *this = QString(); }
    friend bool operator==(const MessageLine& line, const QString& text) {
        return line.text_ == text;
    }

  private:
    QString text_;
    int writes_ = 0;
};
