// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Memory figures of this process, read from /proc/self on Linux.

#include <cstring>
#include <fstream>
#include <string>

// A field of /proc/self/status in MB ("VmHWM", "VmRSS"); -1 when missing.
inline double statusMB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line[n] == ':')
            return std::stod(line.substr(n + 1)) / 1024.0;
    return -1;
}

// Starts VmHWM again from the present resident size, so each run shows its own peak.
inline bool resetPeakMemory() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return bool(clearRefs);
}
