// What replacing an existing output keeps: the owner and group, the mode
// of a file copied into (a new file in its place takes the input's
// permission bits and times), every hard link, a symbolic link (its target written, a dangling one
// created); a file the user may not write is refused; a folder that cannot
// hold a temporary file still gets its writable file replaced; no
// temporary file is left anywhere. The cases make files of other users and
// run the program as an unprivileged one (plain user and group numbers
// that need no account), so they need root.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace zevo::test {
namespace {

constexpr uid_t kRoot = 0, kUser = 54321, kOther = 54322;
constexpr gid_t kUserGroup = 54321, kOtherGroup = 54322, kForeignGroup = 54323;

enum class Shape {
  Plain,
  HardLinked,   // a second name for the same file
  Symlinked,    // the output is a link to the file
  Dangling,     // the output is a link to a name that does not exist
  LongName,     // 250 characters: the longest valid names leave no room for a suffix
  Missing,      // no file yet
};

enum class Outcome {
  Renamed,   // a new file in its place
  CopiedIn,  // the same file with the new content
  Refused,   // status 1, as opening it for writing would refuse
};

struct Case {
  const char* name;
  uid_t runAs;
  mode_t folderMode;
  uid_t folderOwner;
  Shape shape;
  uid_t fileOwner;
  gid_t fileGroup;
  mode_t fileMode;
  Outcome outcome;
};

// A folder that the unprivileged user can reach, holding the program and
// the input; removed at the end.
class Replacing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: makes files of other users and runs the program as one";
    char pattern[] = "/tmp/zevo-replace-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
    std::filesystem::copy_file(ZEVO_BINARY, base_ + "/zevo");
    scratch_ = base_ + "/scratch";
    ASSERT_EQ(mkdir(scratch_.c_str(), 01777), 0);
    ASSERT_EQ(chmod(scratch_.c_str(), 01777), 0);
    std::vector<uint8_t> tone;
    for (int i = 0; i < 20000; ++i) {
      const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(5000 * std::sin(i * 0.02))));
      tone.insert(tone.end(), {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)});
    }
    input_ = base_ + "/tone.raw";
    WriteFileBytes(input_, tone);
    ASSERT_EQ(RunAs(kRoot, {input_, base_ + "/reference.zev"}).status, 0);
    stream_ = ReadFileBytes(base_ + "/reference.zev");
  }
  void TearDown() override {
    if (!base_.empty()) std::filesystem::remove_all(base_);
  }

  // The program as uid, with the system's temporary folder at scratch_.
  RunResult RunAs(uid_t uid, const std::vector<std::string>& args) {
    ZevoProcess process{-1, base_ + "/run.out", base_ + "/run.err"};
    std::vector<std::string> strings{base_ + "/zevo"};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::string tmpdir = "TMPDIR=" + scratch_;
    std::vector<char*> env{tmpdir.data()};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
    }
    env.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(process.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int err = open(process.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
      if (uid != kRoot && (setgroups(0, nullptr) != 0 || setgid(kUserGroup) != 0 || setuid(uid) != 0)) _exit(126);
      execve(argv[0], argv.data(), env.data());
      _exit(127);
    }
    process.pid = pid;
    return WaitZevo(process);
  }

  // Names in folder that show a temporary file.
  static int Temporaries(const std::string& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with(".zevo-")) ++count;
    }
    return count;
  }

  std::string base_, scratch_, input_;
  std::vector<uint8_t> stream_;
};

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

TEST_F(Replacing, KeepsWhatTheFileWas) {
  const Case cases[] = {
      {"root replaces a user's file", kRoot, 0755, kRoot, Shape::Plain, kUser, kUserGroup, 0640, Outcome::Renamed},
      {"a set-group-ID file", kRoot, 0755, kRoot, Shape::Plain, kUser, kOtherGroup, 02750, Outcome::Renamed},
      {"a hard-linked file", kRoot, 0755, kRoot, Shape::HardLinked, kUser, kUserGroup, 0644, Outcome::CopiedIn},
      {"a link to a file", kRoot, 0755, kRoot, Shape::Symlinked, kUser, kUserGroup, 0600, Outcome::Renamed},
      {"a dangling link", kRoot, 0755, kRoot, Shape::Dangling, 0, 0, 0, Outcome::Renamed},
      {"a 250-character name", kRoot, 0755, kRoot, Shape::LongName, 0, 0, 0, Outcome::Renamed},
      {"the user's own file", kUser, 0755, kUser, Shape::Plain, kUser, kUserGroup, 0600, Outcome::Renamed},
      {"root's write-protected file", kUser, 0777, kRoot, Shape::Plain, kRoot, kRoot, 0444, Outcome::Refused},
      {"the user's write-protected file", kUser, 0755, kUser, Shape::Plain, kUser, kUserGroup, 0444,
       Outcome::Refused},
      {"another user's file in a sticky folder", kUser, 01777, kRoot, Shape::Plain, kOther, kOtherGroup, 0666,
       Outcome::CopiedIn},
      {"a file in a read-only folder", kUser, 0555, kUser, Shape::Plain, kUser, kUserGroup, 0644, Outcome::CopiedIn},
      {"a file of a group the user is not in", kUser, 0755, kUser, Shape::Plain, kUser, kForeignGroup, 0660,
       Outcome::CopiedIn},
      {"a new file in a read-only folder", kUser, 0555, kUser, Shape::Missing, 0, 0, 0, Outcome::Refused},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = base_ + "/case" + std::to_string(index++);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string file = folder + "/" + (c.shape == Shape::LongName ? std::string(250, 'n') : "out.zev");
    std::string output = file;
    if (c.shape != Shape::Dangling && c.shape != Shape::LongName && c.shape != Shape::Missing) {
      WriteFileBytes(file, kOld);
      ASSERT_EQ(chown(file.c_str(), c.fileOwner, c.fileGroup), 0);
      ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    }
    if (c.shape == Shape::HardLinked) {
      ASSERT_EQ(link(file.c_str(), (folder + "/other-name").c_str()), 0);
    }
    if (c.shape == Shape::Symlinked || c.shape == Shape::Dangling) {
      output = folder + "/link.zev";
      ASSERT_EQ(symlink("out.zev", output.c_str()), 0);
    }
    struct stat before {};
    const bool existed = stat(file.c_str(), &before) == 0;
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);

    const RunResult run = RunAs(c.runAs, {input_, output});
    struct stat after {}, link {};
    const bool exists = stat(file.c_str(), &after) == 0;
    if (c.outcome == Outcome::Refused) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "cannot create the output file " + output + " (Permission denied)\n");
      EXPECT_EQ(run.out, "") << "no work before the refusal";
      EXPECT_EQ(exists, existed);
      if (existed) {
        EXPECT_EQ(ReadFileBytes(file), kOld);
      }
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      ASSERT_TRUE(exists);
      EXPECT_EQ(ReadFileBytes(file), stream_);
      EXPECT_EQ(after.st_ino == before.st_ino, c.outcome == Outcome::CopiedIn);
    }
    struct stat input {};
    ASSERT_EQ(stat(input_.c_str(), &input), 0);
    if (existed) {
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      EXPECT_EQ(after.st_mode,
                c.outcome == Outcome::Renamed ? S_IFREG | (input.st_mode & 0777) | S_IWUSR : before.st_mode);
      EXPECT_EQ(after.st_nlink, before.st_nlink);
    }
    if (exists && c.outcome == Outcome::Renamed) {
      EXPECT_EQ(after.st_mtim.tv_sec, input.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, input.st_mtim.tv_nsec);
    }
    if (c.shape == Shape::HardLinked) {
      EXPECT_EQ(ReadFileBytes(folder + "/other-name"), stream_);
    }
    if (c.shape == Shape::Symlinked || c.shape == Shape::Dangling) {
      EXPECT_TRUE(lstat(output.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) << "the link was replaced";
    }
    EXPECT_EQ(Temporaries(folder), 0);
    EXPECT_EQ(Temporaries(scratch_), 0);
    EXPECT_TRUE(std::filesystem::is_empty(scratch_));
  }
}

}  // namespace
}  // namespace zevo::test
