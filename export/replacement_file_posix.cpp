// The file an export writes on a POSIX system, and how it takes the target's place.
//
//   a new file, or a file a rename keeps what it was (one name, an owner and group the process
//   may give, a folder it may write): written into a file without a name (Linux O_TMPFILE),
//   which takes the owner, group, mode and extended attributes (access lists among them) of
//   the file it replaces, is flushed to the disk, and only then gets a name and is renamed over
//   the target. A kill at any moment leaves nothing behind. Where the system cannot make a file
//   without a name, the temporary file is named from the start and a SIGINT, SIGTERM or SIGHUP
//   removes it before the program ends.
//
//   a file a rename would change (more than one name, another user's file, a folder the process
//   may not write): written in place, after its old bytes are copied aside (a hidden file in its
//   folder, or else in the temporary folder); any failure, and a SIGINT, SIGTERM or SIGHUP, puts
//   them back. After a SIGKILL the copy is still there.
//
//   a device, a FIFO, a pipe named through /proc (/dev/stdout): written as it stands, as the
//   shell's ">" writes it; never replaced by a plain file.
//
// A link stands for the file it names and is kept; a dangling link makes the file it points to.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <system_error>

#include "export/replacement_file.h"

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

// How far the bytes known to be on the disk may lag behind those handed to it.
constexpr std::uint64_t kWriteBackLag = std::uint64_t{64} << 20;
constexpr std::size_t kDefaultNameMax = 255;
constexpr int kMostLinks = 40;  // links followed before a chain counts as a loop, as the system

std::string Reason(int error) {
  return std::generic_category().message(error);
}

// The system's own ways of saying that a name cannot be a file's name.
bool IsInvalidNameError(int error) {
  return error == EINVAL || error == ENAMETOOLONG;
}

bool Fail(int error, WriteOutcome& failure) {
  failure = {IsInvalidNameError(error) ? WriteStatus::InvalidName : WriteStatus::Failed,
             Reason(error)};
  return false;
}

int FileDescriptor(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// Copies all of `from` (from its start) over `to` (from its start, cut to nothing first), with
// no memory but `buffer`: only calls a signal handler may make.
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

// --- What a signal must not leave behind ------------------------------------------------------
//
// The handlers are in place only while something is pending, and only for signals that would
// otherwise end the program at once.

constexpr int kCleanUpSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kPendingSlots = 4;
PendingCleanUp pending[kPendingSlots];
std::mutex handlersMutex;
int armed = 0;
struct sigaction previous[std::size(kCleanUpSignals)];
bool installed[std::size(kCleanUpSignals)];

// Ends the program as the signal would have, once nothing is left behind. The clean-up of a
// file runs on the thread that writes it, so that no write of the list can follow the old bytes
// put back: a signal that another thread receives is handed on to that one.
void CleanUpAndEnd(int signal) {
  const pthread_t self = ::pthread_self();
  for (PendingCleanUp& p : pending) {
    if (p.used.load() && !::pthread_equal(p.writer, self)) {
      ::pthread_kill(p.writer, signal);
      return;
    }
  }
  static char buffer[1 << 16];
  for (PendingCleanUp& p : pending) {
    if (!p.used.load()) continue;
    const int target = p.target.load(), backup = p.backup.load();
    // The copy is removed only once it is back in place: should that fail, it stays.
    bool keepCopy = false;
    if (target >= 0 && backup >= 0) {
      keepCopy = !CopyBytes(backup, target, buffer, sizeof buffer);
      if (!keepCopy) ::fsync(target);
    }
    if (p.temporary[0] != '\0') ::unlink(p.temporary);
    if (p.backupName[0] != '\0' && !keepCopy) ::unlink(p.backupName);
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

// A slot of `pending` for one file, with the handlers in place; nullptr when all are taken
// (several exports at once), which only loses the clean-up.
PendingCleanUp* Arm() {
  for (PendingCleanUp& p : pending) {
    bool expected = false;
    if (!p.used.compare_exchange_strong(expected, true)) continue;
    p.temporary[0] = p.backupName[0] = '\0';
    p.target = p.backup = -1;
    p.writer = ::pthread_self();
    const std::lock_guard lock(handlersMutex);
    if (armed++ == 0) {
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
    return &p;
  }
  return nullptr;
}

void Disarm(PendingCleanUp*& p) {
  if (p == nullptr) return;
  p->target = p->backup = -1;
  p->temporary[0] = p->backupName[0] = '\0';
  p->used = false;
  p = nullptr;
  const std::lock_guard lock(handlersMutex);
  if (--armed == 0)
    for (std::size_t i = 0; i < std::size(kCleanUpSignals); ++i)
      if (installed[i]) ::sigaction(kCleanUpSignals[i], &previous[i], nullptr);
}

void SetName(char (&field)[PATH_MAX], const std::filesystem::path& name) {
  const std::string text = name.string();
  if (text.size() >= PATH_MAX) return;
  std::memcpy(field, text.c_str(), text.size() + 1);
}

// Holds back the clean-up signals in this thread while a name is made and noted, so that none
// can end the program between the two; one that comes meanwhile is handled right after.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kCleanUpSignals) sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// --- Names ------------------------------------------------------------------------------------

// Six random letters and digits.
std::string UniqueSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

// A hidden name beside `target` that no file has: ".stars.txt.k3Fz0Q"; `prefix` stands before
// the target's name (a copy in the temporary folder is "zarnak-stars.txt.k3Fz0Q").
std::filesystem::path HiddenName(const std::filesystem::path& folder,
                                 const std::filesystem::path& target, std::size_t nameMax,
                                 const std::string& prefix = ".") {
  std::string name = target.filename().string();
  const std::size_t added = prefix.size() + 7;  // the prefix, ".XXXXXX"
  if (name.size() + added > nameMax) name.resize(nameMax > added ? nameMax - added : 0);
  return folder / (prefix + name + "." + UniqueSuffix());
}

// Creates a file of a new hidden name; -1 with errno set (and `name` empty) when none can be
// made.
int CreateNamed(const std::filesystem::path& folder, const std::filesystem::path& target,
                std::size_t nameMax, const std::string& prefix, mode_t mode,
                std::filesystem::path& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = HiddenName(folder, target, nameMax, prefix);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  name.clear();  // not ours: never to be removed
  return -1;
}

// The file a chain of links ends at; a name that does not exist yet ends the chain too (a
// dangling link). 0 or the system's error (ELOOP for a loop).
int FollowLinks(std::filesystem::path& path) {
  for (int i = 0; i <= kMostLinks; ++i) {
    struct stat s {};
    if (::lstat(path.c_str(), &s) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(s.st_mode)) return 0;
    char to[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), to, sizeof to - 1);
    if (n < 0) return errno;
    const std::filesystem::path next(std::string(to, static_cast<std::size_t>(n)));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return ELOOP;
}

// --- Identity ---------------------------------------------------------------------------------

// The extended attributes of `from` (access lists among them) given to `to`, and those `to`
// has of its own (an inherited default list) taken away: false where the process may not, or
// where they are too many to copy here (the file is then written in place).
bool CopyAttributes(const std::filesystem::path& from, int to) {
  constexpr std::size_t kRoom = 8192;
  char names[kRoom], value[kRoom], mine[kRoom];
  auto each = [&](ssize_t size, auto&& body) {
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1)
      if (!body(names + at)) return false;
    return true;
  };
  ssize_t size = ::llistxattr(from.c_str(), names, kRoom);
  if (size < 0 && errno != ENOTSUP) return false;
  const bool given = each(size, [&](const char* name) {
    const ssize_t n = ::lgetxattr(from.c_str(), name, value, kRoom);
    if (n < 0) return false;
    if (::fsetxattr(to, name, value, static_cast<std::size_t>(n), 0) == 0) return true;
    // Some are the system's to give and may not be set (a security label): fine if equal.
    const ssize_t m = ::fgetxattr(to, name, mine, kRoom);
    return m == n && std::memcmp(mine, value, static_cast<std::size_t>(n)) == 0;
  });
  if (!given) return false;
  size = ::flistxattr(to, names, kRoom);
  if (size < 0) return errno == ENOTSUP;
  return each(size, [&](const char* name) {
    if (::lgetxattr(from.c_str(), name, nullptr, 0) >= 0 || errno != ENODATA) return true;
    return ::fremovexattr(to, name) == 0 || errno == ENODATA;
  });
}

// The new file made the old one's equal: owner and group first (a change of owner clears the
// set-user and set-group bits), then the mode, then the attributes, whose access list carries
// the group bits of the mode as its mask.
bool TakeIdentity(const struct stat& old, const std::filesystem::path& oldPath, int fd) {
  return ::fchown(fd, old.st_uid, old.st_gid) == 0 && ::fchmod(fd, old.st_mode & 07777) == 0 &&
         CopyAttributes(oldPath, fd);
}

}  // namespace

bool SystemRefusesName(std::string_view) {
  return false;
}

WriteOutcome KnownFailure(Failure failure) {
  switch (failure) {
    case Failure::DiskFull:
      return {WriteStatus::Failed, Reason(ENOSPC)};
    case Failure::OutOfMemory:
      return {WriteStatus::Failed, Reason(ENOMEM)};
    case Failure::InputOutput:
      break;
  }
  return {WriteStatus::Failed, Reason(EIO)};
}

bool ReplacementFile::CheckTarget(std::filesystem::path& target, WriteOutcome& failure) {
  if (target.parent_path().empty()) target = std::filesystem::path(".") / target;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) {
    if (errno != ENOENT) return Fail(errno, failure);
    // A new file, or a dangling link: the file it points to is made, the link kept.
    if (const int error = FollowLinks(target); error != 0) return Fail(error, failure);
    if (target.parent_path().empty()) target = std::filesystem::path(".") / target;
    replacing_ = false;
  } else if (S_ISDIR(existing.st_mode)) {
    return Fail(EISDIR, failure);
  } else if (!S_ISREG(existing.st_mode)) {
    // A device, a FIFO, a socket, also as a link or a /proc name: opened as it stands, which
    // follows every link on the way (a socket refuses, as to the shell).
    way_ = Way::Through;
    return true;
  } else {
    // A plain file: its real name, where the rename goes. A file known only by a name under
    // /proc (/dev/stdout sent to a file) is written in place.
    if (::access(target.c_str(), W_OK) != 0) return Fail(errno, failure);
    char real[PATH_MAX];
    struct stat named {};
    if (::realpath(target.c_str(), real) != nullptr && ::stat(real, &named) == 0 &&
        named.st_dev == existing.st_dev && named.st_ino == existing.st_ino) {
      target = real;
    } else {
      way_ = Way::InPlace;
    }
    replacing_ = true;
    // What a rename would change, so the file is written in place instead: its other names,
    // an owner the process may not give, a folder it may not write.
    if (existing.st_nlink > 1 || (::geteuid() != 0 && existing.st_uid != ::geteuid()) ||
        ::access(target.parent_path().c_str(), W_OK | X_OK) != 0)
      way_ = Way::InPlace;
  }
  const long max = ::pathconf(target.parent_path().c_str(), _PC_NAME_MAX);
  nameMax_ = max > 0 ? static_cast<std::size_t>(max) : kDefaultNameMax;
  if (target.filename().string().size() > nameMax_) return Fail(ENAMETOOLONG, failure);
  return true;
}

bool ReplacementFile::Create(const std::filesystem::path& target, WriteOutcome& failure) {
  if (way_ == Way::Through) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(errno, failure);
    handle_ = fd;
    return true;
  }
  if (way_ == Way::Replace) {
    struct stat old {};
    if (replacing_ && ::stat(target.c_str(), &old) != 0) return Fail(errno, failure);
    const mode_t mode = replacing_ ? 0600 : 0666;  // a new file: the umask and default list apply
    int fd = -1;
#ifdef O_TMPFILE
    // Naming it later takes the right to do so directly, or /proc.
    if (!namedTemporary_ && (::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0)) {
      fd = ::open(target.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
      if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return Fail(errno, failure);
      unnamed_ = fd >= 0;
    }
#endif
    if (fd < 0) {
      pending_ = Arm();
      const SignalsHeld held;
      fd = CreateNamed(target.parent_path(), target, nameMax_, ".", mode, path_);
      if (fd < 0) return Fail(errno, failure);
      if (pending_ != nullptr) SetName(pending_->temporary, path_);
    }
    handle_ = fd;
    if (!replacing_ || TakeIdentity(old, target, fd)) return true;
    // The process may not give the new file what the old one has: keep the old one.
    Discard();
    way_ = Way::InPlace;
  }
  return CreateInPlace(target, failure);
}

// The old bytes copied aside (beside the target where its folder may be written, else in the
// temporary folder), then the target opened and cut to nothing.
bool ReplacementFile::CreateInPlace(const std::filesystem::path& target, WriteOutcome& failure) {
  const int old = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (old < 0) return Fail(errno, failure);
  handle_ = old;
  const char* temporaryFolder = std::getenv("TMPDIR");
  const std::filesystem::path folders[] = {
      target.parent_path(),
      temporaryFolder != nullptr && temporaryFolder[0] != '\0' ? temporaryFolder : "/tmp"};
  pending_ = Arm();
  int backup = -1;
  {
    const SignalsHeld held;
    int error = 0;
    for (const std::filesystem::path& folder : folders) {
      const bool beside = &folder == &folders[0];
      backup = CreateNamed(folder, target, beside ? nameMax_ : kDefaultNameMax,
                           beside ? "." : "zarnak-", 0600, backupPath_);
      if (backup >= 0) break;
      if (error == 0) error = errno;
    }
    if (backup < 0) return Fail(error, failure);
    if (pending_ != nullptr) SetName(pending_->backupName, backupPath_);
  }
  backup_ = backup;
  static char buffer[1 << 16];
  if (!CopyBytes(old, backup, buffer, sizeof buffer) || ::fsync(backup) != 0)
    return Fail(errno == 0 ? EIO : errno, failure);
  // From here on the target's bytes are the list's: a failure or a signal puts the old back.
  changed_ = true;
  if (pending_ != nullptr) {
    pending_->backup = backup;
    pending_->target = old;
  }
  if (::ftruncate(old, 0) != 0 || ::lseek(old, 0, SEEK_SET) != 0) return Fail(errno, failure);
  return true;
}

bool ReplacementFile::Write(const char* data, std::size_t size, WriteOutcome& failure) {
  const int fd = FileDescriptor(handle_);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno, failure);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
  return way_ == Way::Through || StartWriteBack(failure);
}

// Hands what was written to the disk at once, rather than when the system's dirty-page limit is
// reached, so the disk works while the next rows are formatted; the final fsync then finds
// little left to do. Waits for the part before, so the list occupies a bounded amount of the
// page cache instead of pushing out everything else. A failure of the disk found on the way is
// the write's failure (the final fsync would not hear of it again).
bool ReplacementFile::StartWriteBack(WriteOutcome& failure) {
#ifdef __linux__
  const int fd = FileDescriptor(handle_);
  if (written_ == started_) return true;
  ::sync_file_range(fd, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                    SYNC_FILE_RANGE_WRITE);
  started_ = written_;
  if (started_ > settled_ + 2 * kWriteBackLag) {
    const auto from = static_cast<off_t>(settled_);
    const auto size = static_cast<off_t>(started_ - kWriteBackLag - settled_);
    if (::sync_file_range(fd, from, size,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
        errno != EINVAL && errno != ESPIPE && errno != ENOSYS)
      return Fail(errno, failure);
    ::posix_fadvise(fd, from, size, POSIX_FADV_DONTNEED);
    settled_ = started_ - kWriteBackLag;
  }
#else
  (void)failure;
#endif
  return true;
}

// Flushes to the disk; closes, except a file without a name, which needs its descriptor to
// get one.
bool ReplacementFile::Finish(WriteOutcome& failure) {
  const int fd = FileDescriptor(handle_);
  // A pipe or a terminal has no disk to flush to.
  if (::fsync(fd) != 0 && !(way_ == Way::Through && (errno == EINVAL || errno == ENOTSUP)))
    return Fail(errno, failure);
  if (unnamed_) return true;
  // The list is whole on the disk: a signal from here on leaves it, and removes the old bytes.
  if (pending_ != nullptr) pending_->target = -1;
  changed_ = false;
  handle_ = kNoFile;
  if (::close(fd) != 0) return Fail(errno, failure);
  return true;
}

bool ReplacementFile::RenameOver(const std::filesystem::path& target, WriteOutcome& failure) {
  if (way_ == Way::Through) return true;
  if (way_ == Way::InPlace) {
    Discard();  // the list is on the disk: the old bytes are not needed any more
    return true;
  }
#ifdef O_TMPFILE
  if (unnamed_) {
    // A name for the file: the target's own when there is none yet, else a hidden one that the
    // rename then takes away at once (with the signal clean-up watching it meanwhile).
    const int fd = FileDescriptor(handle_);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    auto link = [&](const std::filesystem::path& name) {
      return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
             ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    bool done = !replacing_ && link(target);
    if (!done) {
      pending_ = Arm();
      const SignalsHeld held;
      for (int attempt = 0; attempt < 100 && !done; ++attempt) {
        path_ = HiddenName(target.parent_path(), target, nameMax_);
        done = link(path_);
        if (!done && errno != EEXIST) break;
      }
      if (done && pending_ != nullptr) SetName(pending_->temporary, path_);
      if (!done) {
        path_.clear();
        return Fail(errno, failure);
      }
    }
    unnamed_ = false;
    handle_ = kNoFile;
    if (::close(fd) != 0) return Fail(errno, failure);
  }
#endif
  if (!path_.empty()) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return Fail(errno, failure);
    path_.clear();
  }
  Disarm(pending_);
  // Make the new name itself durable.
  const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void ReplacementFile::Discard() {
  bool keepCopy = false;
  if (changed_ && backup_ != kNoFile && handle_ != kNoFile) {
    // The list did not make it: the old bytes go back. Should that fail, the copy stays.
    static char buffer[1 << 16];
    keepCopy = !CopyBytes(FileDescriptor(backup_), FileDescriptor(handle_), buffer, sizeof buffer);
    if (!keepCopy) ::fsync(FileDescriptor(handle_));
  }
  changed_ = false;
  if (pending_ != nullptr) pending_->target = -1;
  if (handle_ != kNoFile) ::close(FileDescriptor(handle_));
  handle_ = kNoFile;
  unnamed_ = false;
  if (!path_.empty()) std::remove(path_.c_str());
  path_.clear();
  if (backup_ != kNoFile) ::close(FileDescriptor(backup_));
  backup_ = kNoFile;
  if (!backupPath_.empty() && !keepCopy) std::remove(backupPath_.c_str());
  backupPath_.clear();
  Disarm(pending_);
}

}  // namespace zarnak
