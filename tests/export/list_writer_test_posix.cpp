// The list writer on a POSIX system: file modes, owners and attributes, links, pipes, devices and
// sockets, signals, the file-size limit, a full and a read-only disk and the immutable flag.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalog/row_store.h"
#include "catalog/star_row.h"
#include "export/list_writer.h"
#include "tests/export/list_writer_fixture.h"
#include "tests/export/written_file_fixture.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {
namespace {

TEST(ListWriter, ReplacesALongerFileWholeAndKeepsItsMode) {
  TempDir dir;
  dir.Write("old.txt", std::string(100'000, 'x'));
  fs::permissions(dir.File("old.txt"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  RowStore rows;
  rows.Append(kStar);
  ASSERT_EQ(WriteStarList(dir.File("old.txt"), rows).status, WriteStatus::Written);
  EXPECT_EQ(dir.Read("old.txt"), Expected(rows));
  EXPECT_EQ(fs::status(dir.File("old.txt")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ListWriter, NewFileGetsTheUsualModeNotAPrivateOne) {
  TempDir dir;
  RowStore rows;
  rows.Append(kStar);
  const mode_t mask = ::umask(022);
  const WriteOutcome outcome = WriteStarList(dir.File("new.txt"), rows);
  ::umask(mask);
  ASSERT_EQ(outcome.status, WriteStatus::Written);
  EXPECT_EQ(fs::status(dir.File("new.txt")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

// A link stands for the file it names: that file is replaced, every link on the way is kept. A
// dangling link makes the file it points to, as the shell's ">" does; a loop is refused.
TEST(ListWriter, LinksAreFollowedAndKept) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // name, what it points to
    const char* target;                                      // the name the writer is given
    const char* written;  // the file that gets the list, or nullptr
    const char* reason;   // the failure, or nullptr
  };
  const Case cases[] = {
      {"a link to a file", {{"link.txt", "real.txt"}}, "link.txt", "real.txt", nullptr},
      {"a link to a link",
       {{"a.txt", "b.txt"}, {"b.txt", "real.txt"}},
       "a.txt",
       "real.txt",
       nullptr},
      {"a link into another folder",
       {{"link.txt", "sub/inner.txt"}},
       "link.txt",
       "sub/inner.txt",
       nullptr},
      {"a link from another folder",
       {{"sub/link.txt", "../real.txt"}},
       "sub/link.txt",
       "real.txt",
       nullptr},
      {"a dangling link", {{"link.txt", "new.txt"}}, "link.txt", "new.txt", nullptr},
      {"a dangling link by its whole path",
       {{"link.txt", "@/sub/new.txt"}},
       "link.txt",
       "sub/new.txt",
       nullptr},
      {"a dangling link into a missing folder",
       {{"link.txt", "missing/new.txt"}},
       "link.txt",
       nullptr,
       "No such file or directory"},
      {"a loop",
       {{"a.txt", "b.txt"}, {"b.txt", "a.txt"}},
       "a.txt",
       nullptr,
       "Too many levels of symbolic links"},
      {"a link to itself",
       {{"a.txt", "a.txt"}},
       "a.txt",
       nullptr,
       "Too many levels of symbolic links"},
      {"a link to a folder", {{"link.txt", "sub"}}, "link.txt", nullptr, "Is a directory"},
  };
  RowStore rows;
  rows.Append(kStar);
  for (const WrittenFile& w : WrittenFiles(rows)) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << w.kind << ": " << c.name);
      TempDir dir;
      fs::create_directory(dir.path() / "sub");
      dir.Write(w.Name("real.txt"), "old");
      dir.Write(w.Name("sub/inner.txt"), "old");
      for (const auto& [name, to] : c.links) {
        const std::string where = to[0] == '@' ? dir.str() + w.Name(to + 1) : w.Name(to);
        fs::create_symlink(where, dir.path() / w.Name(name));
      }
      std::set<std::string> before = Names(dir.path());
      const WriteOutcome outcome = w.write(dir.File(w.Name(c.target)));
      for (const auto& [name, to] : c.links)
        EXPECT_TRUE(fs::is_symlink(dir.path() / w.Name(name))) << name;
      if (c.written == nullptr) {
        EXPECT_EQ(outcome.status, WriteStatus::Failed);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(dir.Read(w.Name("real.txt")), "old");
        EXPECT_EQ(dir.Read(w.Name("sub/inner.txt")), "old");
      } else {
        ASSERT_EQ(outcome.status, WriteStatus::Written) << outcome.reason;
        EXPECT_TRUE(dir.Read(w.Name(c.written)) == w.expected);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / w.Name(c.written))));
        if (fs::path(c.written).parent_path().empty()) before.insert(w.Name(c.written));
      }
      EXPECT_EQ(Names(dir.path()), before);
    }
  }
}

// Reads everything from `fd` on a thread of its own until the last writer has closed it, or
// until nothing has come for ten seconds (a FIFO replaced by a file would never see a writer).
class Reader {
 public:
  explicit Reader(int fd)
      : thread_([this, fd] {
          char buffer[65536];
          for (pollfd wait{fd, POLLIN, 0}; ::poll(&wait, 1, 10'000) > 0;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) text_.append(buffer, static_cast<std::size_t>(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
          }
          ::close(fd);
        }) {}
  std::string Text() {
    thread_.join();
    return text_;
  }

 private:
  std::string text_;
  std::thread thread_;
};

// What is not a plain file is written to, as the shell's ">" writes to it, and stays what it
// was: a FIFO's reader gets the list, and so does the reader of the pipe that standard output
// names through /proc (what /dev/stdout is).
TEST(ListWriter, PipesAreWrittenThroughAndStayPipes) {
  RowStore rows;
  FillVaried(rows, 3000);  // more than a pipe holds
  for (const WrittenFile& w : WrittenFiles(rows)) {
    const std::string fifo = w.Name("fifo.txt"), link = w.Name("link.txt");
    for (const bool viaLink : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << w.kind << ", " << (viaLink ? "through a link" : "by its own name"));
      {
        SCOPED_TRACE("a FIFO");
        TempDir dir;
        ASSERT_EQ(::mkfifo(dir.File(fifo).c_str(), 0644), 0);
        if (viaLink) fs::create_symlink(fifo, dir.path() / link);
        // Open first, so the writer's open finds a reader.
        Reader reader(::open(dir.File(fifo).c_str(), O_RDONLY | O_NONBLOCK));
        const WriteOutcome outcome = w.write(dir.File(viaLink ? link : fifo));
        EXPECT_EQ(outcome.status, WriteStatus::Written) << outcome.reason;
        EXPECT_TRUE(reader.Text() == w.expected);
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir.path() / fifo)));
        const std::set<std::string> names =
            viaLink ? std::set<std::string>{fifo, link} : std::set<std::string>{fifo};
        EXPECT_EQ(Names(dir.path()), names);
      }
      // A chart's name must end in its format's extension, which /proc's names do not.
      if (!viaLink && std::string_view(w.kind) == "chart") continue;
      {
        SCOPED_TRACE("a pipe's end in /proc/self/fd, as /dev/stdout names it");
        TempDir dir;
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        Reader reader(ends[0]);
        const std::string name = "/proc/self/fd/" + std::to_string(ends[1]);
        const std::string stdoutLink = w.Name("stdout.txt");
        if (viaLink) fs::create_symlink(name, dir.path() / stdoutLink);
        const WriteOutcome outcome = w.write(viaLink ? dir.File(stdoutLink) : name);
        ::close(ends[1]);
        EXPECT_EQ(outcome.status, WriteStatus::Written) << outcome.reason;
        EXPECT_TRUE(reader.Text() == w.expected);
        if (viaLink) {
          EXPECT_TRUE(fs::is_symlink(dir.path() / stdoutLink));
        }
      }
    }
  }
}

// A socket cannot be opened as a file: refused with the system's reason, as by the shell.
TEST(ListWriter, SocketIsRefusedAndKept) {
  RowStore rows;
  rows.Append(kStar);
  for (const WrittenFile& w : WrittenFiles(rows)) {
    SCOPED_TRACE(w.kind);
    TempDir dir;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket = w.Name("socket.txt");
    const std::string path = dir.File(socket);
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const WriteOutcome outcome = w.write(path);
    ::close(fd);
    EXPECT_EQ(outcome.status, WriteStatus::Failed);
    EXPECT_EQ(outcome.reason, "No such device or address");
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(path)));
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{socket});
  }
}

// The system itself refusing to let the file grow past a limit, half-way through the list.
TEST(ListWriter, FileSizeLimitOfTheSystemHalfWayLeavesThePreviousFile) {
  RowStore rows;
  FillVaried(rows, 200'000);  // 11 MB of list; the chart's PDF too is written a piece at a time
  std::vector<WrittenFile> files = WrittenFiles(rows);
  files.push_back(files.back());
  files.back().kind = "chart as a PDF";
  for (WrittenFile& w : files) {
    SCOPED_TRACE(w.kind);
    const std::string stars =
        std::string(w.kind) == "chart as a PDF" ? "stars.pdf" : w.Name("stars.txt");
    TempDir dir;
    const std::string previous = "previous\r\n";
    dir.Write(stars, previous);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Past the list's first buffer, inside the second; half-way through the chart.
    small.rlim_cur = std::string(w.kind) == "list" ? 9 << 20 : w.expected.size() / 2;
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const WriteOutcome outcome = w.write(dir.File(stars));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(outcome.status, WriteStatus::Failed);
    EXPECT_EQ(outcome.reason, "File too large");
    EXPECT_EQ(dir.Read(stars), previous);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{stars});
  }
}

// A signal at any moment of a long write ends the program with the old file in place byte for
// byte (or, once the new one is whole, the new one) and nothing else beside it. The list is
// written into a file without a name until it is whole, so even SIGKILL leaves nothing; where
// the temporary file must have a name, and while a file is written in place, SIGINT, SIGTERM
// and SIGHUP remove the name or put the old bytes back before the program ends.
TEST(ListWriter, ASignalAtAnyMomentLeavesTheOldFileAndNothingElse) {
  enum class Way { Unnamed, Named, InPlace };
  struct Case {
    const char* name;
    int signal;
    Way way;
    bool otherThread = false;  // the signal comes to a thread of the program that does not write
  };
  const Case cases[] = {
      {"KILL", SIGKILL, Way::Unnamed},
      {"INT", SIGINT, Way::Unnamed},
      {"TERM", SIGTERM, Way::Unnamed},
      {"HUP", SIGHUP, Way::Unnamed},
      {"INT, named temporary", SIGINT, Way::Named},
      {"TERM, named temporary", SIGTERM, Way::Named},
      {"HUP, named temporary", SIGHUP, Way::Named},
      {"INT, in place", SIGINT, Way::InPlace},
      {"TERM, in place", SIGTERM, Way::InPlace},
      {"HUP, in place", SIGHUP, Way::InPlace},
      {"TERM to another thread, in place", SIGTERM, Way::InPlace, true},
      {"INT to another thread, named temporary", SIGINT, Way::Named, true},
  };
  RowStore rows;
  FillVaried(rows, 100'000);  // 5.6 MB
  const std::string expected = Expected(rows);
  const std::string previous = std::string(3'000'000, 'p') + "\r\n";
  // How long one write takes here, so the signals fall inside it.
  std::chrono::microseconds duration{};
  {
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(WriteStarList(dir.File("stars.txt"), rows).status, WriteStatus::Written);
    duration = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
  }
  std::mt19937 random(11);
  for (const Case& c : cases) {
    for (int moment = 0; moment < 2; ++moment) {
      const auto delay = std::chrono::microseconds(
          std::uniform_int_distribution<std::int64_t>(0, duration.count() * 11 / 10)(random));
      SCOPED_TRACE(::testing::Message() << c.name << " after " << delay.count() << " us");
      TempDir dir;
      dir.Write("stars.txt", previous);
      std::set<std::string> names = {"stars.txt"};
      if (c.way == Way::InPlace) {
        ASSERT_EQ(::link(dir.File("stars.txt").c_str(), dir.File("other.txt").c_str()), 0);
        names.insert("other.txt");
      }
      const pid_t child = ::fork();
      if (child == 0) {
        if (c.otherThread) {
          std::thread([&] {
            std::this_thread::sleep_for(delay);
            ::pthread_kill(::pthread_self(), c.signal);
            std::this_thread::sleep_for(std::chrono::seconds(10));
          }).detach();
        }
        const WriteOutcome outcome = WriteStarList(
            dir.File("stars.txt"), rows, WriteOptions{.namedTemporary = c.way == Way::Named});
        ::_exit(outcome.status == WriteStatus::Written ? 0 : 1);
      }
      if (!c.otherThread) {
        std::this_thread::sleep_for(delay);
        ::kill(child, c.signal);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      EXPECT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == c.signal)) << status;
      const std::string now = dir.Read("stars.txt");
      // The new file, whole, once the signal comes after its rename.
      EXPECT_TRUE(now == previous || now == expected)
          << now.size() << " bytes, finished " << finished;
      if (c.way == Way::InPlace) {
        EXPECT_TRUE(dir.Read("other.txt") == now);
      }
      EXPECT_EQ(Names(dir.path()), names);
    }
  }
}

// A kill while the old bytes of a file written in place are copied aside (the target still whole)
// leaves the target as it was and nothing beside it: the copy has no name until it is whole.
TEST(ListWriter, AKillWhileTheOldBytesAreCopiedAsideLeavesNoPartOfTheCopy) {
  RowStore rows;
  FillVaried(rows, 1'000);
  const std::string previous = std::string(3'000'000, 'p') + "\r\n";
  TempDir dir;
  dir.Write("stars.txt", previous);
  ASSERT_EQ(::link(dir.File("stars.txt").c_str(), dir.File("other.txt").c_str()), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const WriteOutcome outcome =
        WriteStarList(dir.File("stars.txt"), rows, WriteOptions{.killWhileCopyingAside = true});
    ::_exit(outcome.status == WriteStatus::Written ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_TRUE(dir.Read("stars.txt") == previous);
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"other.txt", "stars.txt"}));
}

// After a search that ran out of memory, the rows found are still written: the writer does not
// depend on memory it would have to find at the end.
TEST(ListWriter, WritesWithTheMemoryThatIsLeft) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs address space of its own";
#endif
  TempDir dir;
  RowStore rows;
  FillVaried(rows, 200'000);  // 11 MB of text: more than one buffer
  const pid_t child = ::fork();
  if (child == 0) {
    // The address space in use now, and only 2 MiB more.
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t used = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) used = std::stoull(line.substr(7)) * 1024;
    const rlimit limit{used + (2 << 20), RLIM_INFINITY};
    if (used == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    const WriteOutcome outcome = WriteStarList(dir.File("stars.txt"), rows);
    if (outcome.status != WriteStatus::Written)
      std::fprintf(stderr, "%s\n", outcome.reason.c_str());
    ::_exit(outcome.status == WriteStatus::Written ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(dir.Read("stars.txt") == Expected(rows));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"stars.txt"});
}

// A small file system of its own, in a mount namespace of this process only: a real full disk
// and a real read-only disk. Needs the right to mount; skipped where there is none.
class SmallFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace: " << strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("zarnak-test", dir_.str().c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs: " << strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount(dir_.str().c_str());
  }
  TempDir dir_;
  bool mounted_ = false;
};

TEST_F(SmallFileSystem, FullDiskHalfWayLeavesThePreviousFile) {
  RowStore rows;
  FillVaried(rows, 2000);  // 112 KB of list, or a chart of as many stars, into 64 KB
  for (const WrittenFile& w : WrittenFiles(rows)) {
    SCOPED_TRACE(w.kind);
    ASSERT_GT(w.expected.size(), 64u << 10);
    const std::string stars = w.Name("stars.txt");
    const std::string previous = "previous list\r\n";
    dir_.Write(stars, previous);
    const WriteOutcome outcome = w.write(dir_.File(stars));
    EXPECT_EQ(outcome.status, WriteStatus::Failed);
    EXPECT_EQ(outcome.reason, "No space left on device");
    EXPECT_EQ(dir_.Read(stars), previous);
    EXPECT_EQ(Names(dir_.path()), std::set<std::string>{stars});
    fs::remove(dir_.path() / stars);
  }

  // What fits is written, and replaces the file.
  RowStore few;
  FillVaried(few, 100);
  ASSERT_EQ(WriteStarList(dir_.File("stars.txt"), few).status, WriteStatus::Written);
  EXPECT_EQ(dir_.Read("stars.txt"), Expected(few));
}

TEST_F(SmallFileSystem, ReadOnlyDiskLeavesThePreviousFile) {
  const std::string previous = "previous list\r\n";
  dir_.Write("stars.txt", previous);
  ASSERT_EQ(::mount(nullptr, dir_.str().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << strerror(errno);
  RowStore rows;
  rows.Append(kStar);
  for (const char* name : {"stars.txt", "other.txt"}) {
    SCOPED_TRACE(name);
    const WriteOutcome outcome = WriteStarList(dir_.File(name), rows);
    EXPECT_EQ(outcome.status, WriteStatus::Failed);
    EXPECT_EQ(outcome.reason, "Read-only file system");
  }
  EXPECT_EQ(dir_.Read("stars.txt"), previous);
  EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"stars.txt"});
}

// Devices of a /dev of this test's own, as in `unshare -m sh -c 'mount -t tmpfs t /dev && mknod
// ...'`: written to and never replaced by a plain file, also as the superuser, whom no mode stops.
TEST_F(SmallFileSystem, DevicesAreWrittenThroughAndStayDevices) {
  struct Case {
    const char* name;
    unsigned minor;      // of the memory devices, major 1
    const char* target;  // the name given to the writer
    const char* reason;  // nullptr: written
  };
  const Case cases[] = {
      {"null", 3, "null.txt", nullptr},
      {"null through a link", 3, "stdout.txt", nullptr},
      {"full", 7, "full.txt", "No space left on device"},
  };
  RowStore rows;
  FillVaried(rows, 2000);  // 112 KB: more than the small file system holds
  for (const WrittenFile& w : WrittenFiles(rows)) {
    const std::string null = w.Name("null.txt"), full = w.Name("full.txt");
    const std::string stdoutLink = w.Name("stdout.txt");
    ASSERT_EQ(::symlink(null.c_str(), dir_.File(stdoutLink).c_str()), 0);
    for (const auto& [name, minor] : {std::pair{null, 3u}, std::pair{full, 7u}}) {
      ASSERT_EQ(::mknod(dir_.File(name).c_str(), S_IFCHR | 0666, makedev(1, minor)), 0)
          << std::strerror(errno);
      ::chmod(dir_.File(name).c_str(), 0666);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << w.kind << ": " << c.name);
      const WriteOutcome outcome = w.write(dir_.File(w.Name(c.target)));
      if (c.reason == nullptr) {
        EXPECT_EQ(outcome.status, WriteStatus::Written) << outcome.reason;
      } else {
        EXPECT_EQ(outcome.status, WriteStatus::Failed);
        EXPECT_EQ(outcome.reason, c.reason);
      }
      struct stat after {};
      ASSERT_EQ(::lstat(dir_.File(c.minor == 3 ? null : full).c_str(), &after), 0);
      EXPECT_TRUE(S_ISCHR(after.st_mode));
      EXPECT_EQ(after.st_rdev, makedev(1, c.minor));
      EXPECT_EQ(after.st_mode & 07777, 0666u);
    }
    EXPECT_TRUE(fs::is_symlink(dir_.path() / stdoutLink));
    EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{full, null, stdoutLink}));
    for (const std::string& name : {full, null, stdoutLink}) fs::remove(dir_.path() / name);
  }
}

// Sets or clears the file's immutable flag; false where the file system has none or the
// process may not set it.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// Runs `body` in a child process as the user `uid` of group `gid` (with no other groups) and
// returns its exit code; -1 when it could not become that user.
int AsUser(uid_t uid, gid_t gid, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 99 ? WEXITSTATUS(status) : -1;
}

constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 65533;
constexpr gid_t kNogroup = 65534;

// Runs `write` as an ordinary user (in a child process when this one is the superuser, whom
// file modes do not stop) and returns its outcome: 0 refused as write-protected, 1 written,
// 2 anything else.
int AsOrdinaryUser(const std::function<WriteOutcome()>& write) {
  auto code = [](const WriteOutcome& o) {
    if (o.status == WriteStatus::Written) return 1;
    return o.status == WriteStatus::Failed && o.reason == "Permission denied" ? 0 : 2;
  };
  if (::geteuid() != 0) return code(write());
  return AsUser(kNobody, kNogroup, [&] { return code(write()); });
}

// Every extended attribute of a file, an access control list among them.
std::map<std::string, std::string> Attributes(const std::string& path) {
  std::map<std::string, std::string> attributes;
  std::string names(65536, '\0');
  const ssize_t size = ::llistxattr(path.c_str(), names.data(), names.size());
  for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
    const std::string name(names.c_str() + at);
    std::string value(65536, '\0');
    const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    value.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    attributes[name] = value;
    at += name.size() + 1;
  }
  return attributes;
}

// An access list in the kernel's own form: the owner rw, user `user` rw, the group r, the mask
// rw, others r.
std::string AccessList(uid_t user) {
  std::string list;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) list.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put(2, 4);  // version
  const std::uint32_t undefined = 0xffffffffu;
  const std::uint32_t entries[][3] = {{0x01, 6, undefined},
                                      {0x02, 6, user},
                                      {0x04, 4, undefined},
                                      {0x10, 6, undefined},
                                      {0x20, 4, undefined}};
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
  }
  return list;
}

struct Identity {
  uid_t owner;
  gid_t group;
  mode_t mode;
  nlink_t links;
  ino_t inode;
};
Identity IdentityOf(const std::string& path) {
  struct stat s {};
  EXPECT_EQ(::lstat(path.c_str(), &s), 0) << path;
  return {s.st_uid, s.st_gid, s.st_mode & 07777, s.st_nlink, s.st_ino};
}

// The file replaced stays the file it was: its owner, group, mode, extended attributes and
// access list, its other names, and its place in a folder the writer may not write. What a
// rename cannot keep is kept by writing the file in place, its old bytes copied aside first.
TEST(ListWriter, ReplacedFileKeepsItsIdentity) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to give files to other users";
  struct Case {
    const char* name;
    uid_t owner;  // of the old file
    gid_t group;
    mode_t mode;
    mode_t folderMode;  // of the folder, owned by the superuser
    bool hardLink;      // the file has a second name, "other.txt"
    bool attributes;    // a user attribute and an access list
    uid_t writerUid;    // who writes
    gid_t writerGid;
  };
  const Case cases[] = {
      {"another user's group-writable file", kOtherUser, kNogroup, 0664, 0777, false, false,
       kNobody, kNogroup},
      {"another user's file, by the superuser", kOtherUser, kNogroup, 0640, 0755, false, false, 0,
       0},
      {"a file with a second name", 0, 0, 0644, 0755, true, false, 0, 0},
      {"a writable file in a folder the writer may not write", kOtherUser, kNogroup, 0666, 0755,
       false, false, kNobody, kNogroup},
      {"extended attributes and an access list", 0, 0, 0664, 0755, false, true, 0, 0},
      {"all of it, by an ordinary user", kOtherUser, kNogroup, 0664, 0755, true, true, kNobody,
       kNogroup},
  };
  RowStore rows;
  FillVaried(rows, 1000);
  for (const WrittenFile& w : WrittenFiles(rows)) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << w.kind << ": " << c.name);
      TempDir dir, spare;  // `spare` stands for the temporary folder of the writer
      const std::string stars = w.Name("stars.txt"), other = w.Name("other.txt");
      const std::string file = dir.File(stars);
      dir.Write(stars, std::string(w.expected.size() + 100'000, 'o'));  // longer than the file
      ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
      if (c.hardLink) {
        ASSERT_EQ(::link(file.c_str(), dir.File(other).c_str()), 0);
      }
      if (c.attributes) {
        if (::setxattr(file.c_str(), "user.origin", "survey", 6, 0) != 0)
          GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
        const std::string acl = AccessList(kNobody);
        ASSERT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
            << std::strerror(errno);
      }
      ASSERT_EQ(::chmod(dir.str().c_str(), c.folderMode), 0);
      ::chmod(spare.str().c_str(), 0777);
      const Identity before = IdentityOf(file);
      const std::map<std::string, std::string> attributes = Attributes(file);
      const std::set<std::string> names = Names(dir.path());

      const int code = AsUser(c.writerUid, c.writerGid, [&] {
        ::setenv("TMPDIR", spare.str().c_str(), 1);
        const WriteOutcome outcome = w.write(file);
        if (outcome.status != WriteStatus::Written)
          std::fprintf(stderr, "%s\n", outcome.reason.c_str());
        return outcome.status == WriteStatus::Written ? 0 : 1;
      });
      ::chmod(dir.str().c_str(), 0755);
      EXPECT_EQ(code, 0);
      if (code != 0) continue;
      EXPECT_TRUE(dir.Read(stars) == w.expected);
      const Identity after = IdentityOf(file);
      EXPECT_EQ(after.owner, before.owner);
      EXPECT_EQ(after.group, before.group);
      EXPECT_EQ(after.mode, before.mode);
      EXPECT_EQ(after.links, before.links);
      if (c.hardLink) {
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_TRUE(dir.Read(other) == w.expected);
      }
      EXPECT_EQ(Attributes(file), attributes);
      EXPECT_EQ(Names(dir.path()), names);
      EXPECT_TRUE(fs::is_empty(spare.path()));
    }
  }
}

// Writing in place, a failure at any point puts the old bytes back, under every name.
TEST(ListWriter, FailureWhileWritingInPlacePutsTheOldBytesBack) {
  constexpr std::size_t kRows = 200'000;  // 11 MB: more than one buffer
  const std::uint64_t buffer = std::uint64_t{8} << 20;
  RowStore rows;
  FillVaried(rows, kRows);
  const std::string previous = std::string(20'000'000, 'p') + "\r\n";  // longer than the list
  for (const std::uint64_t fault : {std::uint64_t{0}, std::uint64_t{60}, buffer, buffer + 7}) {
    SCOPED_TRACE(::testing::Message() << "fault after " << fault << " bytes");
    TempDir dir;
    dir.Write("stars.txt", previous);
    ASSERT_EQ(::link(dir.File("stars.txt").c_str(), dir.File("other.txt").c_str()), 0);
    const WriteOutcome outcome =
        WriteStarList(dir.File("stars.txt"), rows, WriteOptions{.failAfterBytes = fault});
    EXPECT_EQ(outcome.status, WriteStatus::Failed);
    EXPECT_EQ(outcome.reason, "No space left on device");
    EXPECT_TRUE(dir.Read("stars.txt") == previous);
    EXPECT_EQ(IdentityOf(dir.File("stars.txt")).links, 2u);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"other.txt", "stars.txt"}));
  }
}

// Two exports at once to a file written in place (it has a second name), the second begun
// while the first is half-way: the second waits for the first, so the file ends as one of the
// two lists, whole, under both names.
TEST(ListWriter, TwoWritesInPlaceAtOnceLeaveOneWholeList) {
  const std::string half(1 << 20, 'a'), other(1000, 'b');
  TempDir dir;
  dir.Write("stars.txt", "old\r\n");
  ASSERT_EQ(::link(dir.File("stars.txt").c_str(), dir.File("other.txt").c_str()), 0);
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = ::fork();
    if (children[i] == 0) {
      if (i == 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const WriteOutcome outcome = WriteListFile(dir.File("stars.txt"), [&](ByteSink& out) {
        if (i == 1) return out.Write(other.data(), other.size());
        const bool first = out.Write(half.data(), half.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return first && out.Write(half.data(), half.size());
      });
      ::_exit(outcome.status == WriteStatus::Written ? 0 : 1);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::string now = dir.Read("stars.txt");
  EXPECT_TRUE(now == half + half || now == other) << now.size() << " bytes";
  EXPECT_TRUE(dir.Read("other.txt") == now);
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"other.txt", "stars.txt"}));
}

// Renaming over a file needs only the right to write its folder; the file's own protection
// must hold all the same.
TEST(ListWriter, FileWriteProtectedByItsModeIsReportedAndLeftAsItWas) {
  RowStore rows;
  rows.Append(kStar);
  for (const WrittenFile& w : WrittenFiles(rows)) {
    // As an ordinary user, and as the superuser, whom no mode stops but who is kept to it.
    for (const bool superuser : {false, true}) {
      SCOPED_TRACE(::testing::Message() << w.kind << (superuser ? ", the superuser" : ""));
      if (superuser && ::geteuid() != 0) continue;
      const auto as = [&](const std::function<WriteOutcome()>& write) {
        if (!superuser) return AsOrdinaryUser(write);
        const WriteOutcome o = write();
        if (o.status == WriteStatus::Written) return 1;
        return o.status == WriteStatus::Failed && o.reason == "Permission denied" ? 0 : 2;
      };
      TempDir dir;
      fs::permissions(dir.path(), fs::perms::all);  // anyone may create and rename files here
      const std::string stars = w.Name("stars.txt"), other = w.Name("other.txt");
      const std::string previous = "protected\r\n";
      dir.Write(stars, previous);
      fs::permissions(dir.File(stars),
                      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      EXPECT_EQ(as([&] { return w.write(dir.File(stars)); }), 0);
      EXPECT_TRUE(dir.Read(stars) == previous);
      EXPECT_EQ(Names(dir.path()), std::set<std::string>{stars});
      // Beside it, a new file is written: the folder itself is open to the same user.
      EXPECT_EQ(as([&] { return w.write(dir.File(other)); }), 1);
      EXPECT_TRUE(dir.Read(other) == w.expected);
    }
  }
}

TEST(ListWriter, ImmutableFileIsReportedAndLeftAsItWas) {
  TempDir dir;
  const std::string previous = "protected\r\n";
  dir.Write("stars.txt", previous);
  if (!SetImmutable(dir.File("stars.txt"), true)) GTEST_SKIP() << "no immutable flag here";
  RowStore rows;
  rows.Append(kStar);
  const WriteOutcome outcome = WriteStarList(dir.File("stars.txt"), rows);
  SetImmutable(dir.File("stars.txt"), false);
  EXPECT_EQ(outcome.status, WriteStatus::Failed);
  EXPECT_EQ(outcome.reason, "Operation not permitted");
  EXPECT_EQ(dir.Read("stars.txt"), previous);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"stars.txt"});
}

}  // namespace
}  // namespace zarnak::testing
