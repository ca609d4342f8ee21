// std::mt19937 as Qt's own. The engine's state refill (mersenne_twister_engine::_M_gen_rand) is
// instantiated in every file that draws from it, Qt's QRandomGenerator among them, and the linker
// keeps one of the copies. GCC compiles a caller trusting which registers its own file's copy
// leaves alone (interprocedural register allocation); the static Qt for Windows was built so,
// and where another file's copy is kept in its place, QRandomGenerator::_fillRange finds a
// register changed under it and writes through it (a crash as soon as QProcess names its pipes).
// A file of ours that draws from the engine, or includes a library that does (cpp-httplib, for
// its multipart boundaries), includes this first: it then makes no copy of the refill of its own
// and calls the one copy each system's build names, in qt_random_engine_win.cpp (Qt's) and
// qt_random_engine_posix.cpp (ours: there Qt is a shared library whose copies never stand in for
// a program's).
#pragma once

#include <cstdint>
#include <random>

// Only the refill: the engine's other members stay each file's own, and call it as any outside
// function.
extern template void
std::mersenne_twister_engine<std::uint_fast32_t, 32, 624, 397, 31, 0x9908b0dfUL, 11, 0xffffffffUL,
                             7, 0x9d2c5680UL, 15, 0xefc60000UL, 18, 1812433253UL>::_M_gen_rand();
