// The Mach-O test host's checks beyond the shared host's report and cook.
#pragma once

namespace macho {

// Every slice of the file at PATH, and whether its code signature matches its bytes; 0 when
// the arm64 slice is there and its signature holds.
int checkSignatures(const char* path);

// The library at PATH cooked on a thread whose floating-point mode is unusual (flush-to-zero,
// denormals-are-zero and rounding toward zero on x86-64; the like in FPCR on arm64) gives the
// bits it gives in the default mode, and leaves the thread's mode as it found it; 0 when so.
int checkHostFloatMode(const char* path);

} // namespace macho
