// What the service asks of the C library's heap so that the memory of large answers goes back
// to the system once they are written, instead of staying with the threads that made them.
#pragma once

namespace zarnak {

// Called once, first thing in main(). With glibc: blocks of 16 MiB and more are mapped on
// their own, and so returned when freed, and each thread's heap gives back what is free at its
// top past 4 MiB. By default glibc raises the first threshold to the largest block freed (up to
// 32 MiB) and the second to twice that, after which the large blocks of an answer come from the
// heaps of the threads that answer, which keep them at their peak: sixteen cones of 20 degrees
// at once (360 MB answers), six times over, left a service of 15 MB at 690 MB for good; with
// these limits it is at 35 MB, for the same processor time. Lower thresholds return a little
// more (4 MiB: 34 MB) at half as much time again spent mapping and clearing pages.
void ReleaseLargeBlocksPromptly();

}  // namespace zarnak
