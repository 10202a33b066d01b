// The SSE2 kernel body's element loops (baseline x86-64).
#include "operator/ramp_kernel_sse2.h"
#include "operator/ramp_writer.h"

static_assert(stagra::RampKernelBody<stagra::sse2::Kernel>);

void stagra::sse2::writeRamps(const RampJob& job) { writeRampsWith<Kernel>(job); }
