// The plain kernel body's element loops, for any architecture.
#include "operator/ramp_kernel_plain.h"
#include "operator/ramp_writer.h"

static_assert(stagra::RampKernelBody<stagra::plain::Kernel>);

void stagra::plain::writeRamps(const RampJob& job) { writeRampsWith<Kernel>(job); }
