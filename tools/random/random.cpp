#include "random/random.h"

namespace draws {

uint64_t streamSeed(uint64_t seed, std::string_view stream)
{
    // FNV-1a over the name, folded into the seed and mixed (splitmix64's finaliser).
    uint64_t hash = 0xcbf29ce484222325u;
    for (char c : stream)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    uint64_t mixed = seed ^ hash;
    mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9u;
    mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebu;
    return mixed ^ (mixed >> 31);
}

} // namespace draws
