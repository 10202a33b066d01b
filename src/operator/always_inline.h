// The element loops are built from small functions written to read like the steps they take; the
// loops must call nothing, so these are always inlined.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#define STAGRA_ALWAYS_INLINE __forceinline
#define STAGRA_ALWAYS_INLINE_LAMBDA [[msvc::forceinline]]
#else
#define STAGRA_ALWAYS_INLINE inline __attribute__((always_inline))
#define STAGRA_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#endif
