// korvane-sim: a stand-in for the instrument on a pseudo-terminal, for tests,
// demos and benchmarks.

#include <csignal>
#include <cstdio>
#include <string>

#include "KorvaneVersion.h"
#include "Pty.h"
#include "SimOptions.h"
#include "SimServer.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) {
    stopRequested = 1;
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
    Sim::Pty pty;
    if (!pty.open(error)) return fail(error);
    Sim::SimServer server(pty.master(), *options, stopRequested);
    if (!server.openLog(error)) return fail(error);
    if (!options->linkPath.empty() && !Sim::makeLink(options->linkPath, pty.slavePath(), error))
        return fail(error);

    // The first line is the contract with whoever started us: the device to open.
    std::printf("%s\n", pty.slavePath().c_str());
    std::fflush(stdout);

    const int code = server.run();
    if (!options->linkPath.empty()) Sim::removeLink(options->linkPath, pty.slavePath());
    return code;
}
