// The POSIX side of export/replacement_file.h, where its three ways of writing a list file are
// told. The signal clean-up is in export/temporary_cleanup_posix.cpp.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "export/replacement_file.h"
#include "export/temporary_cleanup_posix.h"

namespace zarnak {

namespace {

// How far the bytes known to be on the disk may lag behind those handed to it.
constexpr std::uint64_t kWriteBackLag = std::uint64_t{64} << 20;
constexpr std::size_t kDefaultNameMax = 255;
constexpr int kMostLinks = 40;  // links followed before a chain counts as a loop, as the system
constexpr int kNoFile = -1;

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

// --- Names ------------------------------------------------------------------------------------

// A bare name stands for a file in the working folder.
void InWorkingFolder(std::filesystem::path& target) {
  if (target.parent_path().empty()) target = std::filesystem::path(".") / target;
}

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

// `target` made the real name of the plain file `existing`; false when no name but one under
// /proc leads to it (/dev/stdout sent to a file).
bool ToRealName(std::filesystem::path& target, const struct stat& existing) {
  char real[PATH_MAX];
  struct stat named {};
  if (::realpath(target.c_str(), real) == nullptr || ::stat(real, &named) != 0 ||
      named.st_dev != existing.st_dev || named.st_ino != existing.st_ino)
    return false;
  target = real;
  return true;
}

// The folder for a copy of old bytes where the target's own may not be written.
std::filesystem::path TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// Makes a new name in `folder` itself durable.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// --- Identity ---------------------------------------------------------------------------------

// What a rename over the plain file `existing` would change, so that it is written in place
// instead: its other names, an owner the process may not give, a folder it may not write.
bool RenameWouldChange(const std::filesystem::path& target, const struct stat& existing) {
  return existing.st_nlink > 1 || (::geteuid() != 0 && existing.st_uid != ::geteuid()) ||
         ::access(target.parent_path().c_str(), W_OK | X_OK) != 0;
}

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

// A file without a name in `folder`, or -1 where the system cannot make one (or the process
// could not name it later: no /proc for a user).
int OpenUnnamed(const std::filesystem::path& folder, mode_t mode) {
#ifdef O_TMPFILE
  if (::geteuid() != 0 && ::access("/proc/self/fd", X_OK) != 0) return -1;
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#else
  (void)folder, (void)mode;
  return -1;
#endif
}

// `file`, a file without a name, given `name` (directly, or through /proc); false with errno.
bool LinkUnnamed(int file, const std::filesystem::path& name) {
#ifdef O_TMPFILE
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  return ::linkat(file, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
         ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
  // Never asked: without O_TMPFILE every such file has a name from the start.
  (void)file, (void)name;
  errno = ENOTSUP;
  return false;
#endif
}

}  // namespace

struct ReplacementFile::State {
  // Replace: a new file takes the target's place. InPlace: the target itself is written, its
  // old bytes copied aside first. Through: a device or a FIFO, written as it stands.
  enum class Way { Replace, InPlace, Through };

  State(bool named, bool killAside) : namedTemporary(named), killWhileCopyingAside(killAside) {}

  // The steps of CheckTarget.
  bool CheckNewFile(std::filesystem::path& target, int statError, WriteOutcome& failure);
  bool CheckPlainFile(std::filesystem::path& target, const struct stat& existing,
                      WriteOutcome& failure);
  bool CheckNameLength(const std::filesystem::path& target, WriteOutcome& failure);
  // The steps of Create, a way each.
  bool OpenAsItStands(const std::filesystem::path& target, WriteOutcome& failure);
  bool CreateReplacement(const std::filesystem::path& target, WriteOutcome& failure);
  bool CreateInPlace(const std::filesystem::path& target, WriteOutcome& failure);
  bool CreateUnnamed(const std::filesystem::path& target, mode_t mode, WriteOutcome& failure);
  bool CreateHidden(const std::filesystem::path& target, mode_t mode, WriteOutcome& failure);
  bool CreateBackup(const std::filesystem::path& target, bool named, WriteOutcome& failure);
  bool CopyOldBytesAside(WriteOutcome& failure);
  bool NameBackup(const std::filesystem::path& target);
  // The steps of Write and Finish.
  bool WriteAll(const char* data, std::size_t size, WriteOutcome& failure);
  bool WriteAllAt(std::uint64_t offset, const char* data, std::size_t size, WriteOutcome& failure);
  bool StartWriteBack(WriteOutcome& failure);
  bool FlushToDisk(WriteOutcome& failure);
  bool Close(WriteOutcome& failure);
  // The steps of RenameOver.
  bool GiveName(const std::filesystem::path& target, WriteOutcome& failure);
  bool LinkAs(const std::filesystem::path& name) const;
  bool RenameTemporary(const std::filesystem::path& target, WriteOutcome& failure);
  // Everything undone that did not make it.
  void Discard();
  bool PutOldBytesBack();

  Way way = Way::Replace;
  bool namedTemporary = false;
  bool killWhileCopyingAside = false;
  bool replacing = false;  // the target exists: the new file takes over its owner, mode, ...
  bool unnamed = false;    // the temporary file has no name yet
  bool changed = false;    // InPlace: the target no longer holds its old bytes
  SignalCleanUp cleanUp;   // what a signal must not leave behind meanwhile

  int fd = kNoFile;                  // the file written: the temporary file or the target
  std::filesystem::path path;        // of the temporary file, empty once renamed
  std::size_t nameMax = 255;         // the longest name the target's folder takes
  std::uint64_t written = 0;         // bytes written so far
  std::uint64_t started = 0;         // bytes handed to the disk so far
  std::uint64_t settled = 0;         // bytes known to be on the disk
  int backup = kNoFile;              // InPlace: the copy of the old bytes
  std::filesystem::path backupPath;  // and its name, once it has one
  std::filesystem::path backupFolder;
  std::string backupPrefix;
};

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

ReplacementFile::ReplacementFile(bool namedTemporary, bool killWhileCopyingAside)
    : state_(std::make_unique<State>(namedTemporary, killWhileCopyingAside)) {}

ReplacementFile::~ReplacementFile() {
  state_->Discard();
}

// --- Checking the target ----------------------------------------------------------------------

bool ReplacementFile::CheckTarget(std::filesystem::path& target, WriteOutcome& failure) {
  State& s = *state_;
  InWorkingFolder(target);
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) {
    if (!s.CheckNewFile(target, errno, failure)) return false;
  } else if (S_ISDIR(existing.st_mode)) {
    return Fail(EISDIR, failure);
  } else if (!S_ISREG(existing.st_mode)) {
    // A device, a FIFO, a socket, also as a link or a /proc name: opened as it stands, which
    // follows every link on the way (a socket refuses, as to the shell).
    s.way = State::Way::Through;
    return true;
  } else if (!s.CheckPlainFile(target, existing, failure)) {
    return false;
  }
  return s.CheckNameLength(target, failure);
}

// A new file, or a dangling link: the file it points to is made, the link kept.
bool ReplacementFile::State::CheckNewFile(std::filesystem::path& target, int statError,
                                          WriteOutcome& failure) {
  if (statError != ENOENT) return Fail(statError, failure);
  if (const int error = FollowLinks(target); error != 0) return Fail(error, failure);
  InWorkingFolder(target);
  replacing = false;
  return true;
}

// A plain file that may be written: its real name, where the rename goes; in place where
// there is none or where a rename would change it.
bool ReplacementFile::State::CheckPlainFile(std::filesystem::path& target,
                                            const struct stat& existing, WriteOutcome& failure) {
  if (::access(target.c_str(), W_OK) != 0) return Fail(errno, failure);
  // The superuser may write any file, but a file that nobody may write is protected from the
  // superuser too: the user made it so.
  if ((existing.st_mode & 0222) == 0) return Fail(EACCES, failure);
  if (!ToRealName(target, existing)) way = Way::InPlace;
  replacing = true;
  if (RenameWouldChange(target, existing)) way = Way::InPlace;
  return true;
}

bool ReplacementFile::State::CheckNameLength(const std::filesystem::path& target,
                                             WriteOutcome& failure) {
  const long max = ::pathconf(target.parent_path().c_str(), _PC_NAME_MAX);
  nameMax = max > 0 ? static_cast<std::size_t>(max) : kDefaultNameMax;
  if (target.filename().string().size() > nameMax) return Fail(ENAMETOOLONG, failure);
  return true;
}

// --- Creating the file written ----------------------------------------------------------------

bool ReplacementFile::WrittenAsItStands() const {
  return state_->way == State::Way::Through;
}

bool ReplacementFile::Create(const std::filesystem::path& target, WriteOutcome& failure) {
  State& s = *state_;
  switch (s.way) {
    case State::Way::Through:
      return s.OpenAsItStands(target, failure);
    case State::Way::Replace:
      return s.CreateReplacement(target, failure);
    case State::Way::InPlace:
      break;
  }
  return s.CreateInPlace(target, failure);
}

bool ReplacementFile::State::OpenAsItStands(const std::filesystem::path& target,
                                            WriteOutcome& failure) {
  fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(errno, failure);
  return true;
}

// A temporary file made the old one's equal; where the process may not give it what the old
// one has, the old one is kept and written in place instead.
bool ReplacementFile::State::CreateReplacement(const std::filesystem::path& target,
                                               WriteOutcome& failure) {
  struct stat old {};
  if (replacing && ::stat(target.c_str(), &old) != 0) return Fail(errno, failure);
  const mode_t mode = replacing ? 0600 : 0666;  // a new file: the umask and default list apply
  if (!CreateUnnamed(target, mode, failure)) return false;
  if (fd == kNoFile && !CreateHidden(target, mode, failure)) return false;
  if (!replacing || TakeIdentity(old, target, fd)) return true;
  Discard();
  way = Way::InPlace;
  return CreateInPlace(target, failure);
}

// A file without a name in the target's folder, where the system makes one and the process
// may name it later (directly, or through /proc). No file and no failure where it cannot.
bool ReplacementFile::State::CreateUnnamed(const std::filesystem::path& target, mode_t mode,
                                           WriteOutcome& failure) {
#ifdef O_TMPFILE
  if (namedTemporary || (::geteuid() != 0 && ::access("/proc/self/fd", X_OK) != 0)) return true;
  fd = ::open(target.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    return Fail(errno, failure);
  unnamed = fd >= 0;
#else
  (void)target, (void)mode, (void)failure;
#endif
  return true;
}

// A file of a hidden name beside the target, which a signal removes.
bool ReplacementFile::State::CreateHidden(const std::filesystem::path& target, mode_t mode,
                                          WriteOutcome& failure) {
  cleanUp.Start();
  const SignalsHeld held;
  fd = CreateNamed(target.parent_path(), target, nameMax, ".", mode, path);
  if (fd < 0) return Fail(errno, failure);
  cleanUp.NoteTemporary(path);
  return true;
}

// The target itself, its old bytes copied aside first, then cut to nothing.
bool ReplacementFile::State::CreateInPlace(const std::filesystem::path& target,
                                           WriteOutcome& failure) {
  fd = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(errno, failure);
  // Another export writing the same file in place finishes first: its list, whole, is then
  // the old bytes of this one. The lock goes with the descriptor.
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return Fail(errno, failure);
  // The copy of the old bytes is made without a name where the system can, and named only
  // once it is whole: a kill during the copy leaves nothing beside the target. Where it cannot
  // be named, it is made again with a name from the start.
  bool copied = CreateBackup(target, false, failure) && CopyOldBytesAside(failure);
  if (copied && !NameBackup(target)) {
    ::close(backup);
    backup = kNoFile;
    copied = CreateBackup(target, true, failure) && CopyOldBytesAside(failure);
  }
  if (!copied) return false;
  // From here on the target's bytes are the list's: a failure or a signal puts the old back.
  changed = true;
  cleanUp.NoteChanged(fd, backup);
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return Fail(errno, failure);
  return true;
}

// The file for the old bytes: beside the target where its folder may be written, else in the
// temporary folder; a signal removes it once the old bytes are back. Without a name unless
// `named` (or the system cannot make one without).
bool ReplacementFile::State::CreateBackup(const std::filesystem::path& target, bool named,
                                          WriteOutcome& failure) {
  const std::filesystem::path folders[] = {target.parent_path(), TemporaryFolder()};
  cleanUp.Start();
  int error = 0;
  for (const std::filesystem::path& folder : folders) {
    const bool beside = &folder == &folders[0];
    backupFolder = folder;
    backupPrefix = beside ? "." : "zarnak-";
    if (!named && !namedTemporary) {
      backup = OpenUnnamed(folder, 0600);
      if (backup >= 0) return true;
    }
    const SignalsHeld held;
    backup = CreateNamed(folder, target, beside ? nameMax : kDefaultNameMax, backupPrefix, 0600,
                         backupPath);
    if (backup >= 0) {
      cleanUp.NoteBackup(backupPath);
      return true;
    }
    if (error == 0) error = errno;
  }
  return Fail(error, failure);
}

// The whole copy of the old bytes given its hidden name, for the user to find should the
// program be killed while the target is written.
bool ReplacementFile::State::NameBackup(const std::filesystem::path& target) {
  if (!backupPath.empty()) return true;
  const std::size_t most = backupPrefix == "." ? nameMax : kDefaultNameMax;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path name = HiddenName(backupFolder, target, most, backupPrefix);
    const SignalsHeld held;
    if (LinkUnnamed(backup, name)) {
      backupPath = name;
      cleanUp.NoteBackup(backupPath);
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

bool ReplacementFile::State::CopyOldBytesAside(WriteOutcome& failure) {
  static char buffer[1 << 16];
  if (!CopyBytes(fd, backup, buffer, sizeof buffer)) return Fail(errno == 0 ? EIO : errno, failure);
  if (killWhileCopyingAside) ::raise(SIGKILL);
  if (::fsync(backup) != 0) return Fail(errno == 0 ? EIO : errno, failure);
  return true;
}

// --- Writing ----------------------------------------------------------------------------------

bool ReplacementFile::Write(const char* data, std::size_t size, WriteOutcome& failure) {
  State& s = *state_;
  return s.WriteAll(data, size, failure) &&
         (s.way == State::Way::Through || s.StartWriteBack(failure));
}

bool ReplacementFile::State::WriteAll(const char* data, std::size_t size, WriteOutcome& failure) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno, failure);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    written += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool ReplacementFile::WriteAt(std::uint64_t offset, const char* data, std::size_t size,
                              WriteOutcome& failure) {
  State& s = *state_;
  if (s.way == State::Way::Through) return Fail(ESPIPE, failure);
  return s.WriteAllAt(offset, data, size, failure) && s.StartWriteBack(failure);
}

bool ReplacementFile::State::WriteAllAt(std::uint64_t offset, const char* data, std::size_t size,
                                        WriteOutcome& failure) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno, failure);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
    written = std::max(written, offset);
  }
  return true;
}

// What was written ends the file: a read beyond it fails as a fault of the disk would.
bool ReplacementFile::ReadAt(std::uint64_t offset, char* data, std::size_t size,
                             WriteOutcome& failure) {
  State& s = *state_;
  if (s.way == State::Way::Through) return Fail(ESPIPE, failure);
  while (size > 0) {
    const ssize_t n = ::pread(s.fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? errno : EIO, failure);
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Hands what was written to the disk at once, rather than when the system's dirty-page limit is
// reached, so the disk works while the next rows are formatted; the final fsync then finds
// little left to do. Waits for the part before, so the list occupies a bounded amount of the
// page cache instead of pushing out everything else. A failure of the disk found on the way is
// the write's failure (the final fsync would not hear of it again).
bool ReplacementFile::State::StartWriteBack(WriteOutcome& failure) {
#ifdef __linux__
  if (written == started) return true;
  ::sync_file_range(fd, static_cast<off_t>(started), static_cast<off_t>(written - started),
                    SYNC_FILE_RANGE_WRITE);
  started = written;
  if (started > settled + 2 * kWriteBackLag) {
    const auto from = static_cast<off_t>(settled);
    const auto size = static_cast<off_t>(started - kWriteBackLag - settled);
    if (::sync_file_range(fd, from, size,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
        errno != EINVAL && errno != ESPIPE && errno != ENOSYS)
      return Fail(errno, failure);
    ::posix_fadvise(fd, from, size, POSIX_FADV_DONTNEED);
    settled = started - kWriteBackLag;
  }
#else
  (void)failure;
#endif
  return true;
}

// Flushes to the disk; closes, except a file without a name, which needs its descriptor to
// get one.
bool ReplacementFile::Finish(WriteOutcome& failure) {
  State& s = *state_;
  return s.FlushToDisk(failure) && (s.unnamed || s.Close(failure));
}

bool ReplacementFile::State::FlushToDisk(WriteOutcome& failure) {
  // A pipe or a terminal has no disk to flush to.
  if (::fsync(fd) != 0 && !(way == Way::Through && (errno == EINVAL || errno == ENOTSUP)))
    return Fail(errno, failure);
  return true;
}

bool ReplacementFile::State::Close(WriteOutcome& failure) {
  // The list is whole on the disk: a signal from here on leaves it, and removes the old bytes.
  cleanUp.NoteSettled();
  changed = false;
  const int closing = fd;
  fd = kNoFile;
  if (::close(closing) != 0) return Fail(errno, failure);
  return true;
}

// --- Taking the target's place ----------------------------------------------------------------

bool ReplacementFile::RenameOver(const std::filesystem::path& target, WriteOutcome& failure) {
  State& s = *state_;
  if (s.way == State::Way::Through) return true;
  if (s.way == State::Way::InPlace) {
    s.Discard();  // the list is on the disk: the old bytes are not needed any more
    return true;
  }
  if (s.unnamed && !s.GiveName(target, failure)) return false;
  if (!s.path.empty() && !s.RenameTemporary(target, failure)) return false;
  s.cleanUp.Stop();
  SyncFolder(target.parent_path());
  return true;
}

// A name for the file without one: the target's own when there is none yet, else a hidden one
// that the rename then takes away at once (with the signal clean-up watching it meanwhile).
bool ReplacementFile::State::GiveName(const std::filesystem::path& target, WriteOutcome& failure) {
  bool done = !replacing && LinkAs(target);
  if (!done) {
    cleanUp.Start();
    const SignalsHeld held;
    for (int attempt = 0; attempt < 100 && !done; ++attempt) {
      path = HiddenName(target.parent_path(), target, nameMax);
      done = LinkAs(path);
      if (!done && errno != EEXIST) break;
    }
    if (!done) {
      path.clear();
      return Fail(errno, failure);
    }
    cleanUp.NoteTemporary(path);
  }
  unnamed = false;
  return Close(failure);
}

bool ReplacementFile::State::LinkAs(const std::filesystem::path& name) const {
  return LinkUnnamed(fd, name);
}

bool ReplacementFile::State::RenameTemporary(const std::filesystem::path& target,
                                             WriteOutcome& failure) {
  if (::rename(path.c_str(), target.c_str()) != 0) return Fail(errno, failure);
  path.clear();
  return true;
}

// --- Undoing what did not make it -------------------------------------------------------------

void ReplacementFile::State::Discard() {
  // Should the old bytes not go back, their copy stays.
  const bool keepCopy = !PutOldBytesBack();
  cleanUp.NoteSettled();
  if (fd != kNoFile) ::close(fd);
  fd = kNoFile;
  unnamed = false;
  if (!path.empty()) std::remove(path.c_str());
  path.clear();
  if (backup != kNoFile) ::close(backup);
  backup = kNoFile;
  if (!backupPath.empty() && !keepCopy) std::remove(backupPath.c_str());
  backupPath.clear();
  cleanUp.Stop();
}

// The list did not make it into an in-place target: its old bytes go back. False when they
// could not.
bool ReplacementFile::State::PutOldBytesBack() {
  const bool due = changed && backup != kNoFile && fd != kNoFile;
  changed = false;
  if (!due) return true;
  static char buffer[1 << 16];
  if (!CopyBytes(backup, fd, buffer, sizeof buffer)) return false;
  ::fsync(fd);
  return true;
}

}  // namespace zarnak
