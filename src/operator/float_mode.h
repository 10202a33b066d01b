// The floating-point mode the cook's own arithmetic is defined in, whatever the host's thread
// runs with: round to nearest, no flush-to-zero, no denormals-are-zero, no trap. On x86-64 that is
// MXCSR 0x1F80 (every exception masked); on aarch64 FPCR 0 (round to nearest; FZ, DN, AH and FIZ
// clear; no trap enabled). The host's requests run in the host's own mode, and the host gets its
// mode back however the cook ends. Elsewhere the mode is left as it is: WebAssembly has the
// default mode alone.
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
    FloatMode() : hosts(current()) {}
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
#if defined(__x86_64__) || defined(_M_X64)
        __asm__ volatile("" : "+x"(value));
#elif defined(__aarch64__)
        __asm__ volatile("" : "+w"(value));
#endif
        return value;
    }

private:
#if defined(__x86_64__) || defined(_M_X64)
    using Mode = uint32_t;
    static constexpr Mode DefaultMode = 0x1F80;

    static Mode current()
    {
        Mode mode;
        __asm__ volatile("stmxcsr %0" : "=m"(mode));
        return mode;
    }
    static void set(Mode mode) { __asm__ volatile("ldmxcsr %0" : : "m"(mode) : "memory"); }
#elif defined(__aarch64__)
    using Mode = uint64_t;
    static constexpr Mode DefaultMode = 0;

    static Mode current()
    {
        Mode mode;
        __asm__ volatile("mrs %0, fpcr" : "=r"(mode));
        return mode;
    }
    static void set(Mode mode) { __asm__ volatile("msr fpcr, %0" : : "r"(mode) : "memory"); }
#else
    using Mode = uint32_t;
    static constexpr Mode DefaultMode = 0;

    static Mode current() { return DefaultMode; }
    static void set(Mode) {}
#endif

    Mode hosts;
};

#endif

} // namespace stagra
