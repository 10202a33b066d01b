// The AVX2 kernel body's element loops. This translation unit alone is compiled for AVX2; the
// cook calls into it only on a CPU that has it.
#include "operator/ramp_kernel_avx2.h"
#include "operator/ramp_writer.h"

static_assert(stagra::RampKernelBody<stagra::avx2::Kernel>);

void stagra::avx2::writeRamps(const RampJob& job) { writeRampsWith<Kernel>(job); }
