// The NEON kernel body's element loops (aarch64).
#include "operator/ramp_kernel_neon.h"
#include "operator/ramp_writer.h"

static_assert(stagra::RampKernelBody<stagra::neon::Kernel>);

void stagra::neon::writeRamps(const RampJob& job) { writeRampsWith<Kernel>(job); }
