#pragma once
// The generator's own random numbers: xoshiro256** seeded through SplitMix64.
//
// The standard library's engines are portable but its distributions and std::shuffle are not,
// so every draw the corpus makes goes through this class: the same seed gives the same bytes on
// every compiler and library.

#include <cstdint>
#include <utility>
#include <vector>

namespace corpus {

// SplitMix64's finaliser: a well-mixed 64-bit value for `x`.
constexpr std::uint64_t mix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

class Rng {
public:
    // Separate streams for the same seed: pass a different `stream` to each use.
    explicit Rng(std::uint64_t seed, std::uint64_t stream = 0) {
        std::uint64_t x = mix64(seed) ^ mix64(stream + 0x632BE59BD9B4E019ULL);
        for (auto& word : s_) {
            x = mix64(x);
            word = x;
        }
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // A value in [0, n); n must be positive. The modulo bias is far below anything a test sees.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    int between(int lo, int hi) { return lo + int(below(std::uint64_t(hi - lo + 1))); } // [lo, hi]
    double unit() { return double(next() >> 11) * 0x1.0p-53; }                          // [0, 1)
    bool chance(double p) { return unit() < p; }

    template <class T> const T& pick(const std::vector<T>& items) { return items[below(items.size())]; }
    template <class T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(N)]; }

    // Fisher–Yates over the whole vector.
    template <class T> void shuffle(std::vector<T>& items) {
        for (std::size_t i = items.size(); i > 1; --i)
            std::swap(items[i - 1], items[below(i)]);
    }

private:
    static constexpr std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t s_[4];
};

} // namespace corpus
