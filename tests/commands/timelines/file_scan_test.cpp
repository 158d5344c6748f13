#include "commands/timelines/file_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;

// A directory tree of empty files.
struct ScratchDir {
  TempDir dir;
  fs::path path = dir.path;
  void touch(const std::string& relative) const {
    fs::create_directories((path / relative).parent_path());
    writeFile((path / relative).string(), "");
  }
};

TEST(GetFileNameWithExt, TakesTheTextAfterTheLastSeparator) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Logs\\Security.evtx", "Security.evtx"}, {"rules/win/x.yml", "x.yml"}, {"mixed\\a/b\\c.yml", "c.yml"},
      {"bare.evtx", "bare.evtx"},                   {"ends/", ""},                {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(getFileNameWithExt(path), name) << path;
}

TEST(GetTargetExtFileLists, WalksDepthFirstAndListsInReverseOrderOfDiscovery) {
  // One file and one subdirectory per directory, so that the listing order does not matter: a.evtx
  // is met first, then b.evtx in s, c.evtx in s/t, and a.evtx again in s/t/u.
  ScratchDir dir;
  for (const char* file : {"a.evtx", "s/b.evtx", "s/t/c.evtx", "s/t/u/a.evtx"}) dir.touch(file);
  EXPECT_EQ(getTargetExtFileLists(dir.path.string(), ".evtx"), (std::vector<std::string>{"a.evtx", "c.evtx", "b.evtx"}));
}

TEST(GetTargetExtFileLists, ListsRegularFilesWithTheExactExtensionOnly) {
  ScratchDir dir;
  for (const char* file : {"keep.evtx", "Upper.EVTX", "other.yml", ".evtx", "dir.evtx/inner.evtx", "elsewhere/far.evtx"}) {
    dir.touch(file);
  }
  // Links are neither listed nor followed, whether they point at a file or at a directory.
  fs::create_symlink(dir.path / "keep.evtx", dir.path / "link.evtx");
  fs::create_directory(dir.path / "sub");
  fs::create_directory_symlink(dir.path / "elsewhere", dir.path / "sub" / "linked");
  ASSERT_EQ(mkfifo((dir.path / "pipe.evtx").c_str(), 0600), 0);
  fs::remove_all(dir.path / "elsewhere" / "far.evtx");
  dir.touch("elsewhere/only-through-link.yml");
  auto names = getTargetExtFileLists(dir.path.string(), ".evtx");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".evtx", "inner.evtx", "keep.evtx"}));
}

TEST(GetTargetExtFileLists, FollowsTheDirectoryGivenWhenItIsALink) {
  ScratchDir dir;
  dir.touch("real/x.yml");
  fs::create_directory_symlink(dir.path / "real", dir.path / "rules");
  EXPECT_EQ(getTargetExtFileLists((dir.path / "rules").string(), ".yml"), std::vector<std::string>{"x.yml"});
}

// The name of the entry that a listing of the directory open as `fd` returns last.
std::string listedLast(int fd) {
  DIR* dir = fdopendir(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  std::string last;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') last = entry->d_name;
  }
  closedir(dir);
  return last;
}

TEST(GetTargetExtFileLists, ListsATreeDeeperThanAPathCanName) {
  // Every level holds two subdirectories: the one that its listing gives last, walked first,
  // leads on down, and the other holds a file. So the walk descends with every level still
  // waiting for its second subdirectory, and the paths pass PATH_MAX some 2,000 levels down.
  constexpr int depth = 3000;
  ScratchDir dir;
  int fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::string> expected;
  for (int level = 0; level < depth; ++level) {
    ASSERT_EQ(mkdirat(fd, "a", 0755), 0);
    ASSERT_EQ(mkdirat(fd, "b", 0755), 0);
    const std::string down = listedLast(fd);
    const std::string file = std::string(down == "a" ? "b" : "a").append("/f").append(std::to_string(level)).append(".evtx");
    close(openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    expected.push_back(file.substr(2));
    const int below = openat(fd, down.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = below;
    ASSERT_GE(fd, 0);
  }
  close(openat(fd, "bottom.evtx", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  close(fd);
  expected.push_back("bottom.evtx");
  // Met from the bottom up; listed the other way round.
  EXPECT_EQ(getTargetExtFileLists(dir.path.string(), ".evtx"), expected);
}

TEST(GetUnlistedSeq, KeepsTheTargetsThatTheSetLacksInOrder) {
  NameSet listed;
  addName(listed, "b");
  addName(listed, "");
  EXPECT_EQ(getUnlistedSeq({"c", "b", "a", "c"}, listed), (std::vector<std::string>{"c", "a", "c"}));
}

}  // namespace
