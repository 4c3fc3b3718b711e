#pragma once

// Readable QString failures for the measurement tests; frames come from the encoder.

#include <QString>
#include <cstdint>
#include <ostream>

#include "protocol/FrameEncoder.h"
#include "protocol/MeasFrame.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
