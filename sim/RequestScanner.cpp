// SPDX-License-Identifier: GPL-3.0-or-later
#include "RequestScanner.h"

#include <algorithm>

#include "protocol/Unit_CRC16.h"

namespace Sim {

// Collects received bytes and cuts requests with a good CRC out of them. next() only moves start_
// forward; the consumed front is erased here, on the next feed, so one read holding several
// requests costs one erase.
void RequestScanner::feed(const std::uint8_t* data, std::size_t length) {
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + length);
}

std::optional<RequestScanner::Request> RequestScanner::next() {
    while (pending() >= kRequestLength) {
        const std::uint8_t* p = buffer_.data() + start_;
        if (CrcCheck(p, kRequestLength - 2, p[6], p[7])) {
            Request r;
            std::copy(p, p + kRequestLength, r.begin());
            start_ += kRequestLength;
            return r;
        }
        // With one noise byte before a request, 9 bytes are pending: the first check fails, start_
        // becomes 1, and the second check takes the remaining 8.
        discarded_.push_back(*p);
        ++start_;
    }
    return std::nullopt;
}

void RequestScanner::abandonPending() {
    discarded_.insert(discarded_.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                      buffer_.end());
    buffer_.clear();
    start_ = 0;
}

std::vector<std::uint8_t> RequestScanner::takeDiscarded() {
    std::vector<std::uint8_t> out;
    out.swap(discarded_);
    return out;
}

}  // namespace Sim
