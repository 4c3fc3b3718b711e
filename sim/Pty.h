// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pseudo-terminal the sim listens on, in raw mode. The sim keeps a slave
// descriptor of its own open, so a client closing and reopening the port never
// leaves the master without a slave (reads would fail with EIO).

#include <string>

namespace Sim {

class Pty {
  public:
    Pty() = default;
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // False with a message in `error` when no pseudo-terminal can be had.
    bool open(std::string& error);

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// A symlink `linkPath` -> `target`. An old symlink in its place (left by a killed
// run) is replaced; any other file there is an error.
bool makeLink(const std::string& linkPath, const std::string& target, std::string& error);

// Removes `linkPath` if it still points at `target`.
void removeLink(const std::string& linkPath, const std::string& target);

}  // namespace Sim
