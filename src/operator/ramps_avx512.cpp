// The AVX-512 kernel body's element loops. This translation unit alone is compiled for AVX512F
// and VL; the cook calls into it only on a CPU that has them.
#include "operator/ramp_kernel_avx512.h"
#include "operator/ramp_writer.h"

static_assert(stagra::RampKernelBody<stagra::avx512::Kernel>);

void stagra::avx512::writeRamps(const RampJob& job) { writeRampsWith<Kernel>(job); }
