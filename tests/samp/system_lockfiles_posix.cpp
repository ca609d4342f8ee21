// A named pipe, a link to /dev/zero, lockfiles that the group or other users may write, and one
// of another user's (given away by chown when the test runs as root, else a link to a file of
// root's).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "tests/samp/system_lockfiles.h"

namespace zarnak::samp {

namespace {

constexpr uid_t kNobody = 65534;

// Opens the pipe for writing, which waits for a reader, and closes it at once: a read that
// waits for a writer then ends. At the end a reader of its own frees it when none came.
class PipeWriter {
 public:
  explicit PipeWriter(std::string path)
      : path_(std::move(path)), writer_([this] {
          const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }) {}
  ~PipeWriter() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (fd >= 0) ::close(fd);
  }

 private:
  const std::string path_;
  std::thread writer_;
};

}  // namespace

SystemLockfiles MakeSystemLockfiles(const testing::TempDir& work, const std::string& lockfileText) {
  SystemLockfiles made;
  const auto lockfile = [&](const char* name, mode_t mode) {
    const std::string path = work.File(name);
    work.Write(name, lockfileText);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    return path;
  };

  const std::string pipe = work.File("pipe");
  EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  made.keep = std::make_shared<PipeWriter>(pipe);
  made.cases.push_back(
      {"a named pipe", pipe, "no SAMP hub: the lockfile " + pipe + " is a named pipe, not a file"});

  const std::string zero = work.File("zero");
  std::filesystem::create_symlink("/dev/zero", zero);
  made.cases.push_back({"a link to /dev/zero", zero,
                        "no SAMP hub: the lockfile " + zero + " is a device, not a file"});

  for (const mode_t mode : {0620, 0602, 0666}) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    const std::string path = lockfile((std::string("mode ") + text).c_str(), mode);
    made.cases.push_back({std::string("a lockfile of mode ") + text, path,
                          "no SAMP hub: the lockfile " + path +
                              " is not trusted: other users may write it (mode " + text + ")"});
  }

  std::string theirs;
  uid_t owner = 0;
  if (::geteuid() == 0) {
    theirs = lockfile("nobody's", 0600);
    owner = kNobody;
    EXPECT_EQ(::chown(theirs.c_str(), kNobody, static_cast<gid_t>(-1)), 0);
  } else {
    struct stat info;
    if (::stat("/etc/passwd", &info) == 0 && info.st_uid == 0) {
      theirs = work.File("root's");
      std::filesystem::create_symlink("/etc/passwd", theirs);
    }
  }
  if (!theirs.empty())
    made.cases.push_back({"another user's lockfile", theirs,
                          "no SAMP hub: the lockfile " + theirs +
                              " is not trusted: it belongs to another user (user id " +
                              std::to_string(owner) + ")"});
  return made;
}

}  // namespace zarnak::samp
