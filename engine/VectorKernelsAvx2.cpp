// The vector kernels for x86-64 processors with AVX2 and FMA; this file alone is compiled with
// those instructions enabled, and VectorKernels.cpp calls it only where the processor has them.
#define PEXA_KERNEL_NAMESPACE avx2
#include "VectorKernelsImpl.inc"
