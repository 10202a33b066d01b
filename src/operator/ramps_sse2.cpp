// The SSE2 kernel body's element loops (baseline x86-64).
#include "operator/ramp_kernel_sse2.h"
#include "operator/ramp_writer.h"

void stagra::sse2::writeRamps(const RampJob& job) { writeRampsWith<Kernel>(job); }
