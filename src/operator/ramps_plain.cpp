// The plain kernel body's element loops, for any architecture.
#include "operator/ramp_kernel_plain.h"
#include "operator/ramp_writer.h"

void stagra::plain::writeRamps(const RampJob& job) { writeRampsWith<Kernel>(job); }
