// The names under which the node's parameters are declared and read back.
#pragma once

namespace stagra {
inline constexpr const char* EdgeParameter = "Edge";
inline constexpr const char* SamplesParameter = "Nsamples";
inline constexpr const char* FormatParameter = "Outputformat";

// Positions of the "Outputformat" menu items: how the offset grid lies in the output.
inline constexpr int OneChannelLayout = 0; // grid channel j, sample i -> output channel j, sample i
inline constexpr int MultiChannelLayout =
    1; // grid channel j, sample i -> output channel i, sample j
} // namespace stagra
