// What the service asks of the C library's heap so that the memory of large answers goes back
// to the system once they are written, instead of staying with the threads that made them.
#pragma once

namespace zarnak {

// Called once, first thing in main(). With glibc: blocks of 16 MiB and more are mapped on
// their own, and so returned when freed, and each thread's heap gives back what is free at its
// top past 8 MiB. By default glibc raises the first threshold to the largest block freed (up to
// 32 MiB) and the second to twice that, after which the large blocks of an answer come from the
// heaps of the threads that answer, which keep them at their peak, heap after heap. Measured on
// the full-size sample, a service idle at 15 MB: sixteen cones of 20 degrees at once (360 MB
// answers), four times over, left it at 690 MB for good, and at 33 MB with these limits; eight
// cones of 5 degrees, ten times over, at 428 MB, and at 64 MB; for the same processor time
// (3.1 s against 3.0 s for the latter). A top of 4 MiB returned a little more (35 MB) for half
// as much time again, spent clearing the pages that the next answer takes back.
void ReleaseLargeBlocksPromptly();

}  // namespace zarnak
