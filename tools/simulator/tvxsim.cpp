// tvxsim: the instrument simulator on a pseudo-terminal, for trying tvxfmd by
// hand. Point a COM number at the printed path (or at --link) in the COM map.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "tools/simulator/Simulator.h"

namespace {

// Written only by OnSignal and read by the main loop; volatile sig_atomic_t lets the handler set
// it and the loop see the change.
volatile std::sig_atomic_t gQuit = 0;

// Installed for SIGINT and SIGTERM once the simulator has started; it only raises the flag, so the
// main loop ends within one 100 ms poll and Stop runs normally.
void OnSignal(int)
{
    gQuit = 1;
}

void Usage()
{
    std::puts(
        "usage: tvxsim [options]\n"
        "  --link PATH              make PATH a symlink to the slave side\n"
        "  --serial N               instrument serial number\n"
        "  --fv N, --mv N           instrument versions\n"
        "  --status-bits HEX        STATUS bits (1 probe, 2 contact, 7 busy, 8 PPS not calibrated)\n"
        "  --period-ms N            STATUS period\n"
        "  --calibrate-after N      STATUS frames until calibration clears bit 8\n"
        "  --cycles K,K,...         1 to 3 cycles: valid, flooded, lost, noisy\n"
        "  --flooded-distance MM    flooded position (makes every cycle flooded without --cycles)\n"
        "  --gain DB                gain reported by every cycle\n"
        "  --ascan SHAPE            flat, echo, ramp or noise\n"
        "  --cycle-delay-ms N       time between cycle results\n"
        "  --st-result CODE         system-test result code (3 passed, 4..8 failures)\n"
        "  --st-signal PCT, --st-noise PCT\n"
        "  --monitor-level N        system-test monitor signal level\n"
        "  --monitor-contact 0|1    system-test monitor contact flag\n"
        "  --fault NAME             silence, bad-crc, garbage, wrong-length, unknown-code,\n"
        "                           stalled-body, split-frames, several-per-write,\n"
        "                           interface-signature, ignore-commands, close-mid-test\n"
        "  --fault-every N          a per-frame fault strikes every N-th frame\n"
        "  --verbose                print each command received");
}

// On an unknown name it returns false and leaves kind unchanged.
bool ParseCycleKind(const std::string &name, sim::CycleKind &kind)
{
    if (name == "valid") kind = sim::CycleKind::Valid;
    else if (name == "flooded") kind = sim::CycleKind::Flooded;
    else if (name == "lost") kind = sim::CycleKind::LostContact;
    else if (name == "noisy") kind = sim::CycleKind::Noisy;
    else return false;
    return true;
}

bool ParseShape(const std::string &name, sim::AScanShape &shape)
{
    if (name == "flat") shape = sim::AScanShape::Flat;
    else if (name == "echo") shape = sim::AScanShape::Echo;
    else if (name == "ramp") shape = sim::AScanShape::Ramp;
    else if (name == "noise") shape = sim::AScanShape::Noise;
    else return false;
    return true;
}

// Accepts only a whole string: empty text, trailing characters or an out-of-range value (strtol
// sets ERANGE) all fail. errno is cleared first because strtol sets it only on error. In base 16,
// "106" gives 0x106, the default bits 1, 2 and 8.
bool ParseLong(const char *text, long &value, int base = 10)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, base);
    return errno == 0 && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char **argv)
{
    sim::Options o;
    std::string link;
    bool verbose = false;
    bool cyclesGiven = false;
    // -1 means the option was not given, since 0 is a valid distance.
    long floodedDistance = -1;
    // 0 is copied into every cycle and means the gain the command asked for.
    long gain = 0;
    sim::AScanShape shape = sim::AScanShape::Echo;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        }
        if (arg == "--verbose") {
            verbose = true;
            continue;
        }
        // Every option but --help, -h and --verbose takes the next argument as its value, so a
        // trailing option with nothing after it is an error.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tvxsim: %s needs a value\n", arg.c_str());
            return 2;
        }
        const char *value = argv[++i];
        long n = 0;
        // The value is parsed before the option is known, so text options such as --link get a
        // failed parse that they ignore. Only --status-bits reads hex.
        const bool isNumber = ParseLong(value, n, arg == "--status-bits" ? 16 : 10);
        // Exits the whole program with status 2 from inside the lambda. The casts after it narrow
        // out-of-range numbers without any check.
        auto needNumber = [&]() {
            if (!isNumber) {
                std::fprintf(stderr, "tvxsim: %s: not a number: %s\n", arg.c_str(), value);
                std::exit(2);
            }
            return n;
        };
        if (arg == "--link") link = value;
        else if (arg == "--serial") o.serialNumber = static_cast<int32_t>(needNumber());
        else if (arg == "--fv") o.versionFV = static_cast<uint16_t>(needNumber());
        else if (arg == "--mv") o.versionMV = static_cast<uint16_t>(needNumber());
        else if (arg == "--status-bits") o.statusBits = static_cast<uint32_t>(needNumber());
        else if (arg == "--period-ms") o.statusPeriodS = static_cast<double>(needNumber()) / 1000.0;
        else if (arg == "--calibrate-after") o.calibrationStatusFrames = static_cast<int>(needNumber());
        else if (arg == "--flooded-distance") floodedDistance = needNumber();
        else if (arg == "--gain") gain = needNumber();
        else if (arg == "--cycle-delay-ms") o.cycleDelayS = static_cast<double>(needNumber()) / 1000.0;
        else if (arg == "--st-result") o.systemTestResultCode = static_cast<int8_t>(needNumber());
        else if (arg == "--st-signal") o.systemTestSignalPercent = static_cast<int16_t>(needNumber());
        else if (arg == "--st-noise") o.systemTestNoisePercent = static_cast<int16_t>(needNumber());
        else if (arg == "--monitor-level") o.monitorSignalLevel = static_cast<int16_t>(needNumber());
        else if (arg == "--monitor-contact") o.monitorContact = needNumber() != 0;
        else if (arg == "--fault-every") o.faultEvery = static_cast<int>(needNumber());
        else if (arg == "--ascan") {
            if (!ParseShape(value, shape)) {
                std::fprintf(stderr, "tvxsim: unknown A-scan shape: %s\n", value);
                return 2;
            }
        } else if (arg == "--fault") {
            const uint32_t fault = sim::FaultFromName(value);
            if (!fault) {
                std::fprintf(stderr, "tvxsim: unknown fault: %s\n", value);
                return 2;
            }
            // Repeated --fault options are OR'ed into one mask.
            o.faults |= fault;
        } else if (arg == "--cycles") {
            // This drops the three default cycles, and a later --cycles replaces an earlier list.
            o.cycles.clear();
            cyclesGiven = true;
            std::string list = value;
            size_t pos = 0;
            // `<=` lets an empty name after a trailing comma reach ParseCycleKind and be rejected.
            // So "valid,,lost" and "" both fail. "valid,flooded" gives two cycles, and a fourth
            // name fails the size check before it is pushed.
            while (pos <= list.size()) {
                const size_t comma = list.find(',', pos);
                const std::string name =
                    list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                sim::CycleSpec c;
                if (!ParseCycleKind(name, c.kind) || o.cycles.size() == 3) {
                    std::fprintf(stderr, "tvxsim: --cycles takes 1 to 3 of valid, flooded, lost, noisy\n");
                    return 2;
                }
                o.cycles.push_back(c);
                if (comma == std::string::npos)
                    break;
                pos = comma + 1;
            }
        } else {
            std::fprintf(stderr, "tvxsim: unknown option %s (try --help)\n", arg.c_str());
            return 2;
        }
    }
    // Runs after every option is read, so the order of options does not matter. A flooded distance
    // forces the Flooded kind only when no --cycles list chose kinds. With --cycles valid,flooded
    // the first cycle stays valid but still carries the distance. Gain and shape overwrite every
    // cycle.
    for (sim::CycleSpec &c : o.cycles) {
        if (floodedDistance >= 0) {
            c.floodedDistanceMm = static_cast<int32_t>(floodedDistance);
            if (!cyclesGiven)
                c.kind = sim::CycleKind::Flooded;
        }
        c.gainDb = static_cast<int16_t>(gain);
        c.shape = shape;
    }

    sim::Simulator simulator;
    simulator.SetOptions(o);
    // Options are set before Start, so the thread begins with them.
    if (!simulator.Start(link)) {
        std::fprintf(stderr, "tvxsim: %s\n", simulator.Error().c_str());
        return 1;
    }
    // Until these handlers are installed, SIGINT and SIGTERM keep their default action and end the
    // program at once.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The slave path is the first line on stdout and is flushed right away, so a script reading
    // the pipe gets it without waiting.
    std::printf("%s\n", simulator.SlavePath().c_str());
    if (!link.empty())
        std::printf("linked from %s\n", link.c_str());
    std::fflush(stdout);

    // Counts the commands already printed; it persists across polls so each command is printed
    // once from every fresh Commands() snapshot.
    size_t shown = 0;
    while (!gQuit) {
        // A signal may cut the sleep short; the loop then rechecks gQuit.
        usleep(100 * 1000);
        if (!verbose)
            continue;
        const auto commands = simulator.Commands();
        for (; shown < commands.size(); ++shown) {
            const sim::ReceivedCommand &c = commands[shown];
            // Prints the time in seconds since start, the code in hex, the byte count, a BAD CRC
            // mark when the CRC failed, then every byte in hex.
            std::printf("%9.3f  cmd %04X  %zu bytes%s:", c.timeS, c.code, c.bytes.size(),
                        c.crcOk ? "" : " BAD CRC");
            for (uint8_t b : c.bytes)
                std::printf(" %02X", b);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    // Reached only after a signal has set gQuit.
    simulator.Stop();
    return 0;
}
