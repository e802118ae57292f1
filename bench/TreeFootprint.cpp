// The memory a set of processes holds, each page of RAM counted once however many of them map it:
// for every mapping with resident pages (/proc/PID/smaps), the page frames /proc/PID/pagemap names.
// Unlike PSS it does not move when programs outside the set map the same libraries. Reading page frame
// numbers needs root (CAP_SYS_ADMIN); without it the kernel hides them and this says so.
//
//   TreeFootprint PID...
//
// Prints one line per process still there, then the whole set:
//   PID COMM FOOTPRINT_KB PSS_KB
//   tree - FOOTPRINT_KB PSS_KB
// A process's footprint counts the pages it maps; the set's counts a page two processes share once.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::uint64_t present = 1ULL << 63;
constexpr std::uint64_t frameBits = (1ULL << 55) - 1;

struct Range {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

struct Process {
    std::string comm;
    std::unordered_set<std::uint64_t> frames;
    long long pssKb = 0;
    bool presentWithoutFrame = false;
};

// The mappings of PID that hold any resident page; the rest (reservations, untouched heap) are skipped
// without reading their pagemap entries, which for a web engine's gigabytes of reserved space would
// dominate the time.
std::vector<Range> residentRanges(int pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::vector<Range> ranges;
    Range current;
    std::string line;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0, end = 0;
        char dash = 0;
        std::istringstream words(line);
        if (line.find('-') != std::string::npos && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            (words >> std::hex >> start >> dash >> end) && dash == '-') {
            current = {start, end};
        } else if (line.starts_with("Rss:")) {
            long long kb = 0;
            std::istringstream(line.substr(4)) >> kb;
            if (kb > 0)
                ranges.push_back(current);
        }
    }
    return ranges;
}

long long pssKb(int pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.starts_with("Pss:")) {
            long long kb = 0;
            std::istringstream(line.substr(4)) >> kb;
            return kb;
        }
    return 0;
}

bool readProcess(int pid, Process& process) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    if (!std::getline(comm, process.comm))
        return false;
    // One word, so that the line splits on spaces.
    std::ranges::replace(process.comm, ' ', '_');
    const int pagemap = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return false;
    const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    std::vector<std::uint64_t> entries(4096);
    for (const Range& range : residentRanges(pid)) {
        for (std::uint64_t page = range.start / pageSize; page < range.end / pageSize;) {
            const std::uint64_t count = std::min<std::uint64_t>(entries.size(), range.end / pageSize - page);
            const ssize_t got = pread(pagemap, entries.data(), count * sizeof(std::uint64_t),
                                      static_cast<off_t>(page * sizeof(std::uint64_t)));
            if (got <= 0)
                break;
            const auto read = static_cast<std::uint64_t>(got) / sizeof(std::uint64_t);
            for (std::uint64_t i = 0; i < read; ++i) {
                if (!(entries[i] & present))
                    continue;
                const std::uint64_t frame = entries[i] & frameBits;
                if (frame == 0)
                    process.presentWithoutFrame = true;
                else
                    process.frames.insert(frame);
            }
            page += read;
        }
    }
    close(pagemap);
    process.pssKb = pssKb(pid);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: TreeFootprint PID...\n";
        return 2;
    }
    const long long pageKb = sysconf(_SC_PAGESIZE) / 1024;
    std::unordered_set<std::uint64_t> all;
    long long pssTotal = 0;
    for (int i = 1; i < argc; ++i) {
        const int pid = std::atoi(argv[i]);
        Process process;
        if (pid <= 0 || !readProcess(pid, process))
            continue;
        if (process.presentWithoutFrame && process.frames.empty()) {
            std::cerr << "TreeFootprint: the kernel hides page frame numbers; run as root\n";
            return 1;
        }
        all.insert(process.frames.begin(), process.frames.end());
        pssTotal += process.pssKb;
        std::cout << pid << ' ' << process.comm << ' '
                  << static_cast<long long>(process.frames.size()) * pageKb << ' ' << process.pssKb << '\n';
    }
    std::cout << "tree - " << static_cast<long long>(all.size()) * pageKb << ' ' << pssTotal << '\n';
    return 0;
}
