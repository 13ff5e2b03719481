// The vector kernels for the baseline instruction set of the target.
#define PEXA_KERNEL_NAMESPACE baseline
#include "VectorKernelsImpl.inc"
