// Hashing a downloaded archive from its file should cost about what hashing the same bytes already
// in memory does: the read loop must not add noticeably to the digest itself.
//
// Both run on the same 64 MiB of random bytes in one run; the file is fresh, so it sits in the page
// cache and the comparison measures the read loop, not the disk.
#include "PelloroCore/AppUpdate.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <openssl/evp.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t fileSize = 64 * 1024 * 1024;

// The bytes and the file that holds them, made once for both benchmarks and removed at exit.
struct Sample {
    std::vector<unsigned char> bytes;
    std::filesystem::path path;

    Sample() : bytes(fileSize) {
        std::mt19937_64 random(42);
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            auto word = random();
            std::memcpy(&bytes[i], &word, 8);
        }
        path = std::filesystem::temp_directory_path() / ("pelloro-sha-bench-" + std::to_string(::getpid()));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~Sample() { std::filesystem::remove(path); }
};

const Sample& sample() {
    static const Sample made;
    return made;
}

void FileStreamed(benchmark::State& state) {
    const auto& data = sample();
    for (auto _ : state)
        benchmark::DoNotOptimize(pelloro::AppUpdate::sha256(data.path));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

void InMemoryOneShot(benchmark::State& state) {
    const auto& data = sample();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(data.bytes.data(), data.bytes.size(), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileSize));
}

} // namespace

// Run with --benchmark_enable_random_interleaving=true so that a busy machine favours neither.
// The fastest repetition is the one least disturbed by other work on the machine.
double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(InMemoryOneShot)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", fastest);
BENCHMARK(FileStreamed)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", fastest);

BENCHMARK_MAIN();
