// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-sim: a stand-in for the instrument on a pseudo-terminal, for tests,
// demos and benchmarks.

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "KorvaneVersion.h"
#include "Pty.h"
#include "SimOptions.h"
#include "SimServer.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t vanishRequested = 0;

void onStopSignal(int) {
    stopRequested = 1;
}

void onVanishSignal(int) {
    vanishRequested = 1;
}

void installSignals() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: poll and sleeps must wake up to see the flag.
    sa.sa_flags = 0;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = onVanishSignal;
    sigaction(SIGUSR1, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "korvane-sim: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = Sim::parseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "korvane-sim: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(Sim::kUsage, stdout);
        return 0;
    }
    if (options->version) {
        std::printf("korvane-sim %s\n", kKorvaneVersion);
        return 0;
    }

    installSignals();
    auto pty = std::make_unique<Sim::Pty>();
    if (!pty->open(error)) return fail(error);
    Sim::SimServer server(pty->master(), *options, stopRequested, vanishRequested);
    if (!server.openLog(error)) return fail(error);

    int code = 0;
    while (true) {
        if (!options->linkPath.empty() &&
            !Sim::makeLink(options->linkPath, pty->slavePath(), error))
            return fail(error);
        // The first line is the contract with whoever started us: the device to open.
        std::printf("%s\n", pty->slavePath().c_str());
        std::fflush(stdout);

        code = server.run();
        if (!options->linkPath.empty()) Sim::removeLink(options->linkPath, pty->slavePath());
        if (stopRequested || !vanishRequested || code != 0) break;

        // Unplugged: the client's port fails now; plugged in again a second later.
        vanishRequested = 0;
        pty.reset();
        server.log("vanished");
        const timespec unplugged{1, 0};
        if (::nanosleep(&unplugged, nullptr) != 0 && stopRequested) break;
        pty = std::make_unique<Sim::Pty>();
        if (!pty->open(error)) return fail(error);
        server.setMaster(pty->master());
        server.log("back as " + pty->slavePath());
    }
    return code;
}
