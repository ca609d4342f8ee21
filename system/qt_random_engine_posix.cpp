// The one copy of std::mt19937's refill for the files that include system/qt_random_engine.h.
// Qt is a shared library here, and its copy, if any, is its own: the programs keep this one.
#include "system/qt_random_engine.h"

template void
std::mersenne_twister_engine<std::uint_fast32_t, 32, 624, 397, 31, 0x9908b0dfUL, 11, 0xffffffffUL,
                             7, 0x9d2c5680UL, 15, 0xefc60000UL, 18, 1812433253UL>::_M_gen_rand();
