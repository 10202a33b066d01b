// The source of randomness for everything that draws host configurations (the validator, the
// differential test, the fuzz seeds): every draw is built on the 64-bit Mersenne Twister's raw
// output, whose sequence the language fixes, so a seed replays the same calls on every platform.
#pragma once

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace draws {

class Random
{
public:
    explicit Random(uint64_t seed) : engine(seed) {}

    // A whole number in [0, bound), bound above 0.
    uint64_t below(uint64_t bound) { return engine() % bound; }
    // A whole number in [low, high].
    int32_t between(int32_t low, int32_t high)
    {
        return low + static_cast<int32_t>(below(static_cast<uint64_t>(high - low) + 1));
    }
    // A double in [0, 1).
    double unit() { return static_cast<double>(engine() >> 11) * 0x1p-53; }
    bool chance(double probability) { return unit() < probability; }

    template <typename T>
    const T& pick(const std::vector<T>& choices)
    {
        return choices[below(choices.size())];
    }

private:
    std::mt19937_64 engine;
};

// The seed of one stream, such as one check's or one object's, drawn from the run's seed.
uint64_t streamSeed(uint64_t seed, std::string_view stream);

} // namespace draws
