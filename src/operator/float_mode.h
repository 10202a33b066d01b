// The floating-point mode the cook's own arithmetic is defined in, whatever the host's thread
// runs with: MXCSR 0x1F80 (round to nearest, every exception masked, no flush-to-zero, no
// denormals-are-zero). The host's requests run in the host's own mode, and the host gets its
// mode back however the cook ends.
#pragma once

#include <stdint.h>

namespace stagra {

#if defined(__wasm__)

// WebAssembly has one floating-point mode, this one: round to nearest, no traps, subnormals kept.
class FloatMode
{
public:
    FloatMode() = default;
    FloatMode(const FloatMode&) = delete;
    FloatMode& operator=(const FloatMode&) = delete;

    void useDefault() {}
    void useHosts() {}
    static double afterSwitch(double value) { return value; }
};

#else

class FloatMode
{
public:
    FloatMode() { __asm__ volatile("stmxcsr %0" : "=m"(hosts)); }
    ~FloatMode() { useHosts(); }
    FloatMode(const FloatMode&) = delete;
    FloatMode& operator=(const FloatMode&) = delete;

    // Volatile, with a memory clobber: loads and stores stay on their side of a switch.
    void useDefault() { set(DefaultMode); }
    void useHosts() { set(hosts); }

    // `value`, as computed before the switch: arithmetic on it cannot be moved above the
    // volatile switch that comes before this, which register values alone would allow.
    static double afterSwitch(double value)
    {
        __asm__ volatile("" : "+x"(value));
        return value;
    }

private:
    static constexpr uint32_t DefaultMode = 0x1F80;

    static void set(uint32_t mode) { __asm__ volatile("ldmxcsr %0" : : "m"(mode) : "memory"); }

    uint32_t hosts;
};

#endif

} // namespace stagra
