// Signals that would end the program while it writes a file, turned into ordinary write errors
// for each program to call first thing in main(). A file-size limit (`ulimit -f`) otherwise
// kills the process with SIGXFSZ: no message, and in the window the whole list lost with it.
// Ignored, the write that crosses the limit fails with "File too large" and the usual message.
#pragma once

namespace zarnak {

// Every program: a write past the file-size limit fails with EFBIG instead of ending it.
void IgnoreFileSizeSignal();

// The window: a write to a pipe whose reader has gone fails with EPIPE instead of ending the
// program with its list. The command-line tool keeps the usual ending, as `| head` expects.
void IgnoreBrokenPipeSignal();

}  // namespace zarnak
