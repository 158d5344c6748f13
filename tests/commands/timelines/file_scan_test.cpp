#include "commands/timelines/file_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST(GetUnlistedSeq, KeepsTheTargetsThatTheSetLacksInOrder) {
  NameSet listed;
  addName(listed, "b");
  addName(listed, "");
  EXPECT_EQ(getUnlistedSeq({"c", "b", "a", "c"}, listed), (std::vector<std::string>{"c", "a", "c"}));
}

}  // namespace
