#include "export/temporary_cleanup_posix.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

namespace zarnak {

// The temporary names to remove and the files to give their old bytes back when a signal ends
// the program, in fixed storage, since a signal handler may use nothing else.
struct PendingCleanUp {
  std::atomic<bool> used{false};
  char temporary[PATH_MAX] = {};   // a name to remove, or empty
  char backupName[PATH_MAX] = {};  // the copy of an in-place target's old bytes, or empty
  std::atomic<int> target{-1};     // an in-place target that no longer holds its old bytes
  std::atomic<int> backup{-1};     // the copy to put back into it
  pthread_t writer{};              // the thread that writes the file
};

namespace {

constexpr int kCleanUpSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kPendingSlots = 4;
PendingCleanUp pending[kPendingSlots];
std::mutex handlersMutex;
int armed = 0;
struct sigaction previous[std::size(kCleanUpSignals)];
bool installed[std::size(kCleanUpSignals)];

// Hands `signal` on to the thread that writes a watched file, when this is not that thread.
bool HandedOn(int signal) {
  const pthread_t self = ::pthread_self();
  for (PendingCleanUp& p : pending) {
    if (p.used.load() && !::pthread_equal(p.writer, self)) {
      ::pthread_kill(p.writer, signal);
      return true;
    }
  }
  return false;
}

// Puts back the old bytes of every changed target, then removes the temporary files and the
// copies. A copy is removed only once it is back in place: should that fail, it stays.
void CleanUpPending() {
  static char buffer[1 << 16];
  for (PendingCleanUp& p : pending) {
    if (!p.used.load()) continue;
    const int target = p.target.load(), backup = p.backup.load();
    bool keepCopy = false;
    if (target >= 0 && backup >= 0) {
      keepCopy = !CopyBytes(backup, target, buffer, sizeof buffer);
      if (!keepCopy) ::fsync(target);
    }
    if (p.temporary[0] != '\0') ::unlink(p.temporary);
    if (p.backupName[0] != '\0' && !keepCopy) ::unlink(p.backupName);
  }
}

// Ends the program as `signal` would have.
void EndAsSignalled(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

// The handler: ends the program as the signal would have, once nothing is left behind.
void CleanUpAndEnd(int signal) {
  if (HandedOn(signal)) return;
  CleanUpPending();
  EndAsSignalled(signal);
}

// The handler in place of each clean-up signal still at its default; the first watch does it.
void InstallHandlers() {
  for (std::size_t i = 0; i < std::size(kCleanUpSignals); ++i) {
    installed[i] = false;
    if (::sigaction(kCleanUpSignals[i], nullptr, &previous[i]) != 0 ||
        previous[i].sa_handler != SIG_DFL || (previous[i].sa_flags & SA_SIGINFO) != 0)
      continue;
    struct sigaction action {};
    action.sa_handler = CleanUpAndEnd;
    sigfillset(&action.sa_mask);
    installed[i] = ::sigaction(kCleanUpSignals[i], &action, nullptr) == 0;
  }
}

// The handlers as they were before; the last watch to stop does it.
void RestoreHandlers() {
  for (std::size_t i = 0; i < std::size(kCleanUpSignals); ++i)
    if (installed[i]) ::sigaction(kCleanUpSignals[i], &previous[i], nullptr);
}

void SetName(char (&field)[PATH_MAX], const std::filesystem::path& name) {
  const std::string text = name.string();
  if (text.size() >= PATH_MAX) return;
  std::memcpy(field, text.c_str(), text.size() + 1);
}

}  // namespace

void SignalCleanUp::Start() {
  if (pending_ != nullptr) return;
  for (PendingCleanUp& p : pending) {
    bool expected = false;
    if (!p.used.compare_exchange_strong(expected, true)) continue;
    p.temporary[0] = p.backupName[0] = '\0';
    p.target = p.backup = -1;
    p.writer = ::pthread_self();
    const std::lock_guard lock(handlersMutex);
    if (armed++ == 0) InstallHandlers();
    pending_ = &p;
    return;
  }
}

void SignalCleanUp::Stop() {
  if (pending_ == nullptr) return;
  pending_->target = pending_->backup = -1;
  pending_->temporary[0] = pending_->backupName[0] = '\0';
  pending_->used = false;
  pending_ = nullptr;
  const std::lock_guard lock(handlersMutex);
  if (--armed == 0) RestoreHandlers();
}

void SignalCleanUp::NoteTemporary(const std::filesystem::path& name) {
  if (pending_ != nullptr) SetName(pending_->temporary, name);
}

void SignalCleanUp::NoteBackup(const std::filesystem::path& name) {
  if (pending_ != nullptr) SetName(pending_->backupName, name);
}

void SignalCleanUp::NoteChanged(int target, int backup) {
  if (pending_ == nullptr) return;
  pending_->backup = backup;
  pending_->target = target;
}

void SignalCleanUp::NoteSettled() {
  if (pending_ != nullptr) pending_->target = -1;
}

SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kCleanUpSignals) sigaddset(&set, signal);
  ::pthread_sigmask(SIG_BLOCK, &set, &before_);
}

SignalsHeld::~SignalsHeld() {
  ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

bool CopyBytes(int from, int to, char* buffer, std::size_t size) {
  if (::ftruncate(to, 0) != 0 || ::lseek(from, 0, SEEK_SET) != 0 || ::lseek(to, 0, SEEK_SET) != 0)
    return false;
  for (;;) {
    const ssize_t n = ::read(from, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

}  // namespace zarnak
