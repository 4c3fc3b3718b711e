// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finds 8-byte requests in the byte stream the sim receives. Bytes that do not
// start a frame with a good CRC are slid past one at a time, so a request
// behind line noise or a truncated frame is still found.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Sim {

class RequestScanner {
  public:
    static constexpr std::size_t kRequestLength = 8;
    using Request = std::array<std::uint8_t, kRequestLength>;

    void feed(const std::uint8_t* data, std::size_t length);

    // The next request with a good CRC, or nullopt when more bytes are needed.
    // Any other function code or address still counts as a request here; the
    // model decides whether it is answered.
    std::optional<Request> next();

    // The line went quiet with a request unfinished: its bytes will not become
    // one any more (an RTU receiver ends a frame on a gap). They join the discarded.
    void abandonPending();

    // Bytes slid past or abandoned since the last call, for the log.
    std::vector<std::uint8_t> takeDiscarded();

    std::size_t pending() const { return buffer_.size() - start_; }

  private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    std::vector<std::uint8_t> discarded_;
};

}  // namespace Sim
