// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Sim {

// Turns the command line into a SimOptions, or into one error message. parseOptions walks the
// arguments once; small lambdas fetch and range-check the value of the current option, and a
// failure of theirs ends the parse after the option chain. Rules that tie two options together are
// checked after the loop, so the order of the options does not matter. The help text is written by
// hand: a range or default changed in the parser or in SimOptions must be changed here as well.
const char* const kUsage =
    "Usage: korvane-sim [OPTION]...\n"
    "Simulated Korvane three-phase instrument on a pseudo-terminal.\n"
    "Prints the terminal's device path as the first line of stdout, then serves\n"
    "requests until SIGTERM or SIGINT.\n"
    "\n"
    "  --records N         stored records, 0..65535 (default 20)\n"
    "  --seed S            seed of the readings; same seed, same records (default 1)\n"
    "  --paced             send replies at 9600 baud 8N1 (about 1.04 ms a byte)\n"
    "  --turnaround MS     delay before each reply (default 5 when paced, else 0)\n"
    "  --address A         address byte of the replies, 0..255 (default 1);\n"
    "                      requests are still taken only for address 1\n"
    "  --link PATH         also reach the terminal through symlink PATH (removed on exit)\n"
    "  --log FILE          append one line per request: time, bytes, what was done\n"
    "  --sent FILE         append each reply sent whole, in hexadecimal, one per line\n"
    "                      (its copies, foreign frames and garbage not)\n"
    "  --miswire KIND      live readings of a miswired site: reversed-I2,\n"
    "                      swapped-U2-U3, missing-U3, I1-on-L2, U3-on-L2,\n"
    "                      swapped-U1-N, open-U2 (three-wire: the common lead),\n"
    "                      clamps-rotated or clamps-reversed\n"
    "  --load-angle DEG    every live current lags its voltage by DEG, -90..90\n"
    "                      (a negative DEG leads; default: 10..25, phase 2 leading)\n"
    "  --load KIND         the live site's load: mixed (default), balanced,\n"
    "                      unbalanced (phase currents 100, 60, 80 %) or line-to-line\n"
    "                      (balanced, and 60 % more between phases 1 and 2)\n"
    "Faults, each on every K-th reply (K >= 1), counted over the requests answered\n"
    "(dropped and delayed replies included) unless said otherwise:\n"
    "  --drop-every K      send nothing\n"
    "  --split-every K     send the reply in two parts 200 ms apart\n"
    "  --corrupt-every K   change one byte of the reply\n"
    "  --garbage-every K   send a few random bytes 200 ms before the reply\n"
    "  --mute-count        never answer the record-count request\n"
    "  --duplicate-every K send the reply a second time 40 ms after the first\n"
    "  --duplicate-delay MS\n"
    "                      send that copy MS ms after the first, 0..5000 (default\n"
    "                      40); requests that come meanwhile are answered after it\n"
    "  --duplicate-async   requests that come meanwhile are answered in time, and\n"
    "                      the copy goes between two other frames when it falls due\n"
    "  --late-every K      send every K-th stored-record reply 2.3 s late\n"
    "  --late-count-every K\n"
    "                      send every K-th record-count reply 1.3 s late; requests\n"
    "                      that come meanwhile are answered in time\n"
    "  --reorder-every K   hold the reply back and send it right after the next\n"
    "                      reply (alone when no reply follows within 3 s)\n"
    "  --foreign-every K   send a frame of address 2 just before the reply: a 7-byte\n"
    "                      word frame before a word reply, a 196-byte measurement\n"
    "                      frame before a measurement reply\n"
    "  --silent-after N    answer nothing after N replies (the instrument switched off)\n"
    "  --busy-every K      busy before every K-th reply, for --busy-ms MS (default\n"
    "                      2300); requests that come meanwhile are not answered,\n"
    "                      unless --queue: then each is answered after, in turn\n"
    "Habits of real instruments:\n"
    "  --refresh-ms MS     the live readings change only every MS ms (default 1000):\n"
    "                      above the poll period, a steady instrument that answers\n"
    "                      with the same bytes again\n"
    "  --equal-records A-B stored records A to B hold the readings of record A, as a\n"
    "                      quiet site's records do\n"
    "  --ff-record N       stored record N reads 230.3 V and 65.535 A on every phase:\n"
    "                      0xFF bytes in its reply, which a telnet link must escape\n"
    "SIGUSR1 makes the device vanish: the terminal is closed, and a new one opens\n"
    "a second later behind the same --link path (its device printed on stdout).\n"
    "  -h, --help          show this help\n"
    "  -v, --version       show the version\n";

namespace {

// Takes the whole text or nothing, and leaves `out` alone on failure. A leading sign is refused
// first because strtoull accepts a minus and wraps the value round. Base 0 lets the prefix choose
// the base: "0x10" is 16, and "010" is 8, not 10.
bool parseNumber(const std::string& text, unsigned long long max, unsigned long long& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise be taken for a new one.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

}  // namespace

// Options are applied in order, so a repeated one overwrites the earlier value. --help and
// --version only set a flag and the parse goes on: a bad option after them still gives an error.
std::optional<SimOptions> parseOptions(int argc, const char* const* argv, std::string& error) {
    SimOptions o;
    // These two flags are needed because the value alone cannot tell: --duplicate-delay 40 and
    // --busy-ms 0 are legal and equal the defaults in SimOptions.
    bool duplicateDelayGiven = false;
    bool busyMsGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::optional<std::string> inlineValue;
        // Splits "--records=20" into the name "--records" and the value "20". Only the first '='
        // counts, so "--link=/tmp/a=b" keeps "/tmp/a=b" whole. Short options are not split: "-h=1"
        // ends as an unknown option.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // Yields the text after '=' if there was one, else the next argument. Taking that argument
        // moves `i`, so the loop does not read it again as an option. It is taken even when it
        // begins with a dash, which lets "--load-angle -30" work.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // parseNumber checks the upper bound and this lambda the lower one. When the value is
        // absent, the message set by value() stands.
        auto number = [&](unsigned long long min, unsigned long long max, unsigned long long& out) {
            std::string text;
            if (!value(text)) return false;
            if (!parseNumber(text, max, out) || out < min) {
                error = name + " takes a number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ", not '" + text + "'";
                return false;
            }
            return true;
        };
        // Starts at 1 because 0 in the fields of SimOptions means that the fault is off.
        auto every = [&](unsigned& out) {
            unsigned long long k = 0;
            if (!number(1, std::numeric_limits<unsigned>::max(), k)) return false;
            out = static_cast<unsigned>(k);
            return true;
        };

        // Starts at 0 so that the casts below have a defined value even when number() fails; the
        // options are then thrown away at the end of the loop body.
        unsigned long long n = 0;
        bool ok = true;
        if (name == "-h" || name == "--help") {
            o.help = true;
        } else if (name == "-v" || name == "--version") {
            o.version = true;
        } else if (name == "--paced") {
            o.paced = true;
        } else if (name == "--records") {
            // The upper bound is the largest value of the 16-bit field, so the cast below loses
            // nothing.
            ok = number(0, 65535, n);
            o.model.recordCount = static_cast<std::uint16_t>(n);
        } else if (name == "--seed") {
            // The bound is the whole 64-bit range, so a seed too large is caught through errno in
            // parseNumber, not by the comparison with max.
            ok = number(0, std::numeric_limits<std::uint64_t>::max(), n);
            o.model.seed = n;
        } else if (name == "--turnaround") {
            // An explicit 0 differs from leaving the option out: the default of -1 becomes 5 ms
            // when paced, while 0 stays 0.
            ok = number(0, 60000, n);
            o.turnaroundMs = static_cast<int>(n);
        } else if (name == "--address") {
            ok = number(0, 255, n);
            o.model.replyAddress = static_cast<std::uint8_t>(n);
        } else if (name == "--drop-every") {
            ok = every(o.dropEvery);
        } else if (name == "--split-every") {
            ok = every(o.splitEvery);
        } else if (name == "--corrupt-every") {
            ok = every(o.corruptEvery);
        } else if (name == "--garbage-every") {
            ok = every(o.garbageEvery);
        } else if (name == "--ff-record") {
            ok = number(1, 65535, n);
            o.model.ffRecord = static_cast<std::uint16_t>(n);
        } else if (name == "--mute-count") {
            o.muteCount = true;
        } else if (name == "--duplicate-every") {
            ok = every(o.duplicateEvery);
        } else if (name == "--duplicate-delay") {
            ok = number(0, 5000, n);
            o.duplicateDelayMs = static_cast<int>(n);
            duplicateDelayGiven = true;
        } else if (name == "--duplicate-async") {
            o.duplicateAsync = true;
        } else if (name == "--late-every") {
            ok = every(o.lateEvery);
        } else if (name == "--late-count-every") {
            ok = every(o.lateCountEvery);
        } else if (name == "--reorder-every") {
            ok = every(o.reorderEvery);
        } else if (name == "--foreign-every") {
            ok = every(o.foreignEvery);
        } else if (name == "--silent-after") {
            // The 32-bit bound keeps the value positive in the long long field, away from the -1
            // that means never silent. 0 is allowed and silences the sim from the first reply.
            ok = number(0, std::numeric_limits<std::uint32_t>::max(), n);
            o.silentAfter = static_cast<long long>(n);
        } else if (name == "--refresh-ms") {
            // 0 is refused because the field uses it for "not given".
            ok = number(1, 3600000, n);
            o.refreshMs = static_cast<int>(n);
        } else if (name == "--busy-every") {
            ok = every(o.busyEvery);
        } else if (name == "--busy-ms") {
            ok = number(0, 60000, n);
            o.busyMs = static_cast<int>(n);
            busyMsGiven = true;
        } else if (name == "--queue") {
            o.queue = true;
        } else if (name == "--equal-records") {
            std::string range;
            ok = value(range);
            unsigned long long from = 0, to = 0;
            const auto dash = range.find('-');
            // "10-19" splits at index 2 into "10" and "19". "10" has no dash, "0-5" starts below 1
            // and "19-10" runs backwards, so all three are refused; "5-5" passes as a range of
            // one. In "1-2-3" the second part is "2-3", which parseNumber rejects at its dash.
            // With `ok` false the whole test is skipped, and the message from value() is kept.
            if (ok &&
                (dash == std::string::npos || !parseNumber(range.substr(0, dash), 65535, from) ||
                 !parseNumber(range.substr(dash + 1), 65535, to) || from < 1 || to < from)) {
                error =
                    "--equal-records takes a range of records such as 10-19, not '" + range + "'";
                return std::nullopt;
            }
            o.model.equalFrom = static_cast<std::uint16_t>(from);
            o.model.equalTo = static_cast<std::uint16_t>(to);
        } else if (name == "--link") {
            ok = value(o.linkPath);
        } else if (name == "--log") {
            // The path is only stored here; SimServer::openLog opens the file, and takes an empty
            // path as no file.
            ok = value(o.logPath);
        } else if (name == "--sent") {
            ok = value(o.sentPath);
        } else if (name == "--miswire") {
            std::string kind;
            ok = value(kind);
            // With no value, `kind` is empty and the lookup finds its result ignored: both
            // branches ask for `ok`, so the message from value() is not overwritten.
            if (const auto miswire = miswireNamed(kind); ok && miswire) {
                o.model.miswire = *miswire;
            } else if (ok) {
                error =
                    "--miswire takes one of " + std::string(kMiswireNames) + ", not '" + kind + "'";
                return std::nullopt;
            }
        } else if (name == "--load-angle") {
            std::string text;
            ok = value(text);
            char* end = nullptr;
            const double deg = ok ? std::strtod(text.c_str(), &end) : 0.0;
            // `ok` comes first because `end` is still null when there was no value. An empty text
            // needs its own test, since strtod stops at its terminator and returns 0. The range is
            // written as a negation so that "nan", which strtod accepts, fails it too.
            if (ok && (text.empty() || *end != '\0' || !(deg >= -90.0 && deg <= 90.0))) {
                error = "--load-angle takes degrees from -90 to 90, not '" + text + "'";
                return std::nullopt;
            }
            o.model.loadAngleDeg = deg;
        } else if (name == "--load") {
            std::string kind;
            ok = value(kind);
            if (const auto load = loadNamed(kind); ok && load) {
                o.model.load = *load;
            } else if (ok) {
                error = "--load takes one of " + std::string(kLoadNames) + ", not '" + kind + "'";
                return std::nullopt;
            }
        } else {
            error = "unknown option '" + name + "'";
            return std::nullopt;
        }
        // `error` was already filled by value() or number().
        if (!ok) return std::nullopt;
        // Refuses "--paced=yes" and the like. A new option without a value must be added to this
        // list, or its inline value would be dropped silently. -h and -v are not in it because
        // short options are never split.
        if (inlineValue &&
            (name == "--paced" || name == "--help" || name == "--version" ||
             name == "--mute-count" || name == "--duplicate-async" || name == "--queue")) {
            error = name + " takes no value";
            return std::nullopt;
        }
    }
    // An interval of 0 can only mean that --duplicate-every was not given, since every() refuses
    // 0.
    if (o.duplicateAsync && o.duplicateEvery == 0) {
        error = "--duplicate-async needs --duplicate-every";
        return std::nullopt;
    }
    if ((busyMsGiven || o.queue) && o.busyEvery == 0) {
        error = "--busy-ms and --queue need --busy-every";
        return std::nullopt;
    }
    // The default depends on --busy-every, so it is set here and not in SimOptions. "--busy-every
    // 3" alone gives 2300 ms; with "--busy-ms 0" it stays 0.
    if (o.busyEvery != 0 && !busyMsGiven) o.busyMs = 2300;
    if (duplicateDelayGiven && o.duplicateEvery == 0) {
        error = "--duplicate-delay needs --duplicate-every";
        return std::nullopt;
    }
    return o;
}

}  // namespace Sim
