// What a SIGINT, SIGTERM or SIGHUP must not leave behind while a list is written on a POSIX
// system: a temporary file with a name, and an in-place target whose old bytes are copied aside
// (put back, then the copy removed). Without this, such a signal would end the program at once.
// The handlers are in place only while some file is watched, and only for the signals whose
// disposition is still the default. How the list file is written: export/replacement_file.h.
#pragma once

#include <signal.h>

#include <cstddef>
#include <filesystem>

namespace zarnak {

struct PendingCleanUp;

// The watch over one file being written, kept by the thread that writes it: a signal that
// another thread receives is handed on to that one, so that no write of the list can follow
// the old bytes put back.
class SignalCleanUp {
 public:
  SignalCleanUp() = default;
  ~SignalCleanUp() { Stop(); }
  SignalCleanUp(const SignalCleanUp&) = delete;
  SignalCleanUp& operator=(const SignalCleanUp&) = delete;

  // Starts watching, with nothing noted yet; nothing when it watches already. When every place
  // for a watch is taken (several exports at once), only the clean-up is lost.
  void Start();
  // Stops watching: what was noted stays as it is.
  void Stop();

  // A temporary name that a signal removes.
  void NoteTemporary(const std::filesystem::path& name);
  // The copy of an in-place target's old bytes, removed by a signal once they are back.
  void NoteBackup(const std::filesystem::path& name);
  // The target (a descriptor) no longer holds its old bytes: a signal copies them back from
  // `backup` first.
  void NoteChanged(int target, int backup);
  // The target holds its old bytes, or the whole list: a signal leaves it as it is.
  void NoteSettled();

 private:
  PendingCleanUp* pending_ = nullptr;
};

// Holds back the clean-up signals in this thread while a name is made and noted, so that none
// can end the program between the two; one that comes meanwhile is handled right after.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Copies all of `from` (from its start) over `to` (from its start, cut to nothing first), with
// no memory but `buffer`: only calls a signal handler may make.
bool CopyBytes(int from, int to, char* buffer, std::size_t size);

}  // namespace zarnak
