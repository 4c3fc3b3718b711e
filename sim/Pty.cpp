// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pty.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Sim {

namespace {

// Opens a raw pseudo-terminal and manages the symlink that gives it a stable path. Pty::open goes
// through master, unlock, slave and line settings in turn, and stops at the first failure with a
// message built from errno. makeLink and removeLink hold no state: the caller passes the link path
// and the target.
std::string sysError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// Also cleans up after an open() that failed halfway, which returns without closing what it had
// opened; -1 marks a descriptor never obtained.
Pty::~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

bool Pty::open(std::string& error) {
    // O_NOCTTY keeps the terminal from becoming the sim's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = sysError("posix_openpt");
        return false;
    }
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = sysError("grantpt/unlockpt");
        return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error = sysError("ptsname");
        return false;
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error = sysError(name);
        return false;
    }
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0) {
        error = sysError("tcgetattr");
        return false;
    }
    // No echo, no line editing, no CR/LF translation: binary frames pass untouched.
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    tio.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0) {
        error = sysError("tcsetattr");
        return false;
    }
    // A client that stops reading must never block the sim.
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = sysError("fcntl");
        return false;
    }
    return true;
}

bool makeLink(const std::string& linkPath, const std::string& target, std::string& error) {
    struct stat st {};
    // lstat looks at the link itself, so a dangling link is found too; stat would follow it and
    // fail.
    if (::lstat(linkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = linkPath + " exists and is not a symlink; choose another --link path";
            return false;
        }
        ::unlink(linkPath.c_str());
    }
    if (::symlink(target.c_str(), linkPath.c_str()) != 0) {
        error = sysError(("symlink " + linkPath).c_str());
        return false;
    }
    return true;
}

void removeLink(const std::string& linkPath, const std::string& target) {
    // Larger than the target because readlink cuts silently: a longer link then gives a different
    // length instead of passing for a match.
    std::vector<char> buf(target.size() + 2);
    const ssize_t n = ::readlink(linkPath.c_str(), buf.data(), buf.size());
    if (n == static_cast<ssize_t>(target.size()) &&
        target.compare(0, target.size(), buf.data(), static_cast<size_t>(n)) == 0)
        ::unlink(linkPath.c_str());
}

}  // namespace Sim
