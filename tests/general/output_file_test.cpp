#include "general/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "general/errors.h"
#include "general/links.h"
#include "general/signals.h"
#include "support/support.h"

namespace {

mode_t permissions(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type and keeps the nine permission bits.
  return st.st_mode & 0777;
}

// Write errors may surface only at closing, when buffered bytes go out. The message must carry the
// path the caller gave, not that of the temporary.
void expectWriteFailure(OutputFile& file, const std::string& path) {
  try {
    closeOutputFile(file);
    FAIL() << "no failure reported for " << path;
  } catch (const UnhandledError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write: " + path);
    EXPECT_EQ(e.kind, "IOError");
  }
}

TEST(OutputFileTest, WritesEverythingAndReportsTheSize) {
  TempDir dir;
  const std::string path = dir.file("out");
  OutputFile file;
  openOutputFile(file, path);
  std::string big(3u << 20, 'y');
  writeText(file, "head\r\n");
  writeText(file, big);
  // The size counts bytes across both writes: 6 for "head" with CR LF, plus 3145728.
  EXPECT_EQ(closeOutputFile(file), static_cast<int64_t>(6 + big.size()));
  EXPECT_EQ(std::filesystem::file_size(path), 6 + big.size());
}

TEST(OutputFileTest, TheOldFileIsReplacedOnlyWhenTheNewOneIsComplete) {
  TempDir dir;
  const std::string path = writeFile(dir.file("out.csv"), "old");
  OutputFile file;
  openOutputFile(file, path);
  writeText(file, std::string(3u << 20, 'n'));  // past the buffer, so bytes are on disk
  // Meanwhile the content goes to a hidden file beside the old one, which is untouched.
  const std::vector<std::string> during = directoryEntries(dir.path);
  // This stops the test before the entries are indexed. The leading dot sorts before "o", which
  // puts the temporary first.
  ASSERT_EQ(during.size(), 2u);
  EXPECT_TRUE(during[0].starts_with(".out.csv.")) << during[0];
  EXPECT_EQ(readFile(path), "old");
  EXPECT_EQ(closeOutputFile(file), 3 << 20);
  EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(readFile(path), std::string(3u << 20, 'n'));
}

TEST(OutputFileTest, AnUnfinishedFileLeavesNoTemporaryAndTheOldFileAsItWas) {
  for (const bool hadOldFile : {true, false}) {
    TempDir dir;
    const std::string path = dir.file("out.txt");
    if (hadOldFile) writeFile(path, "old");
    {
      OutputFile file;
      openOutputFile(file, path);
      writeText(file, std::string(3u << 20, 'n'));
    }  // the run ended by an error before the file was closed
    EXPECT_EQ(directoryEntries(dir.path), hadOldFile ? std::vector<std::string>{"out.txt"} : std::vector<std::string>{});
    if (hadOldFile) {
      EXPECT_EQ(readFile(path), "old");
    }
  }
}

TEST(OutputFileTest, FailuresAreReportedWithTheFinalPath) {
  OutputFile file;
  // The same object is opened again below, so a failed open must leave it reusable.
  EXPECT_THROW(openOutputFile(file, "/nonexistent-dir/out.csv"), UnhandledError);
  EXPECT_THROW(openOutputFile(file, ""), UnhandledError);
  if (std::filesystem::exists("/dev/full")) {
    openOutputFile(file, "/dev/full");
    writeText(file, "data");
    expectWriteFailure(file, "/dev/full");
  }
  // A temporary that cannot be put in place: a directory has taken the final name meanwhile.
  TempDir dir;
  const std::string path = dir.file("out");
  openOutputFile(file, path);
  writeText(file, "data");
  std::filesystem::create_directory(path);
  // With a file inside, the directory cannot be removed as an empty one, so the name stays taken.
  // The listing afterwards shows that the failed close also cleared the temporary.
  writeFile(path + "/inside", "");
  expectWriteFailure(file, path);
  EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"out"});
}

TEST(OutputFileTest, ModesAreAPlainCreatesOrThoseOfTheReplacedFile) {
  TempDir dir;
  // The mask belongs to the whole process, so it is put back at the end. A plain create asks for
  // 0666: mask 077 leaves 0600, and 022 leaves 0644.
  const mode_t saved = ::umask(077);
  OutputFile file;
  openOutputFile(file, dir.file("private"));
  closeOutputFile(file);
  EXPECT_EQ(permissions(dir.file("private")), 0600u);
  ::umask(022);
  openOutputFile(file, dir.file("shared"));
  closeOutputFile(file);
  EXPECT_EQ(permissions(dir.file("shared")), 0644u);
  // Replacing a file keeps its permissions, as writing it in place would.
  const std::string kept = writeFile(dir.file("kept"), "old");
  ::chmod(kept.c_str(), 0640);
  openOutputFile(file, kept);
  closeOutputFile(file);
  // Under the current mask a new file would get 0644, so 0640 can only come from the old file.
  EXPECT_EQ(permissions(kept), 0640u);
  ::umask(saved);
}

TEST(OutputFileTest, LinksAndSharedFilesKeepTheirOlderContentUntilTheNewOneIsComplete) {
  // A symbolic link is replaced at its target and stays a link; a file with a second name is
  // written over in place once the content is complete, so that both names keep one file. Until
  // then, and when the run gives up, the older content is there.
  const auto inode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ino;
  };
  struct Case {
    std::string name;
    bool sameInode;  // written over in place rather than replaced
  };
  for (const Case& c : {Case{"link", false}, Case{"second-name", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = writeFile(dir.file("target"), "old");
    const std::string path = dir.file(c.name);
    if (c.sameInode) {
      std::filesystem::create_hard_link(target, path);
    } else {
      std::filesystem::create_symlink("target", path);
    }
    const ino_t before = inode(target);
    const std::vector<std::string> names = directoryEntries(dir.path);
    {
      OutputFile unfinished;
      openOutputFile(unfinished, path);
      writeText(unfinished, std::string(3u << 20, 'p'));
      EXPECT_EQ(readFile(target), "old");
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(directoryEntries(dir.path), names);
    OutputFile file;
    openOutputFile(file, path);
    writeText(file, std::string(3u << 20, 'n'));
    EXPECT_EQ(closeOutputFile(file), 3 << 20);
    EXPECT_EQ(readFile(target), std::string(3u << 20, 'n'));
    EXPECT_EQ(readFile(path), std::string(3u << 20, 'n'));
    EXPECT_EQ(directoryEntries(dir.path), names);
    EXPECT_EQ(std::filesystem::is_symlink(path), !c.sameInode);
    EXPECT_EQ(inode(target) == before, c.sameInode);
  }
  // A link to a file still to be made makes it; a loop of links cannot be opened; a device is
  // written in place.
  TempDir dir;
  std::filesystem::create_symlink("made", dir.file("to-be-made"));
  OutputFile made;
  openOutputFile(made, dir.file("to-be-made"));
  writeText(made, "made");
  closeOutputFile(made);
  EXPECT_EQ(readFile(dir.file("made")), "made");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("to-be-made")));
  std::filesystem::create_symlink("loop", dir.file("loop"));
  OutputFile loop;
  EXPECT_THROW(openOutputFile(loop, dir.file("loop")), UnhandledError);
  OutputFile device;
  openOutputFile(device, "/dev/null");
  writeText(device, "gone");
  EXPECT_EQ(closeOutputFile(device), 4);
}

TEST(OutputFileTest, AFileNamedInsideAnOutputDirectoryIsOnlyEverARegularFile) {
  TempDir dir;
  const std::string victim = writeFile(dir.file("victim"), "keep");
  std::filesystem::create_symlink(victim, dir.file("planted"));
  OutputDirectory directory;
  openOutputDirectory(directory, dir.path);
  OutputFile file;
  try {
    openOutputFileInDirectory(file, directory, "planted");
    FAIL() << "the link was opened";
  } catch (const UnhandledError& e) {
    EXPECT_EQ(e.message, "cannot open: " + dir.file("planted") + ": it is a symbolic link");
    EXPECT_EQ(e.kind, "IOError");
  }
  EXPECT_EQ(readFile(victim), "keep");
  // Nor through a FIFO, even one that someone reads, nor at a directory.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::filesystem::create_directory(dir.file("directory"));
  for (const std::string name : {"fifo", "directory"}) {
    try {
      openOutputFileInDirectory(file, directory, name);
      ADD_FAILURE() << name << " was opened";
    } catch (const UnhandledError& e) {
      EXPECT_EQ(e.message, "cannot open: " + dir.file(name) + ": it is not a regular file");
      EXPECT_EQ(e.kind, "IOError");
    }
  }
  char byte;
  EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing was written there, and no writer holds it
  ::close(reader);
  openOutputFileInDirectory(file, directory, "plain");
  writeText(file, "plain");
  closeOutputFile(file);
  EXPECT_EQ(readFile(dir.file("plain")), "plain");
}

TEST(OutputFileTest, FilesInAnOutputDirectoryStayInItWhateverBecomesOfItsPath) {
  // The directory is renamed while a file is being written in it, and a link to another directory
  // takes its path: that file, and one begun afterwards, land in the directory, and one given up
  // leaves nothing there; messages still name the path as given. So do files named by their path
  // in it: one replaced, one with a second name elsewhere written over.
  TempDir dir;
  std::filesystem::create_directory(dir.file("out"));
  std::filesystem::create_directory(dir.file("elsewhere"));
  writeFile(dir.file("out/named.txt"), "older");
  std::filesystem::create_hard_link(writeFile(dir.file("out/shared.txt"), "older"), dir.file("second-name.txt"));
  OutputDirectory directory;
  openOutputDirectory(directory, dir.file("out"));
  OutputFile during;
  openOutputFileInDirectory(during, directory, "during.txt");
  writeText(during, "during");
  OutputFile named[2];
  openOutputFile(named[0], dir.file("out/named.txt"));
  openOutputFile(named[1], dir.file("out/shared.txt"));
  for (OutputFile& file : named) writeText(file, "named");
  std::filesystem::rename(dir.file("out"), dir.file("moved"));
  std::filesystem::create_directory_symlink("elsewhere", dir.file("out"));
  EXPECT_EQ(closeOutputFile(during), 6);
  for (OutputFile& file : named) EXPECT_EQ(closeOutputFile(file), 5);
  EXPECT_EQ(readFile(dir.file("moved/named.txt")), "named");
  EXPECT_EQ(readFile(dir.file("second-name.txt")), "named");
  std::filesystem::remove(dir.file("moved/named.txt"));
  std::filesystem::remove(dir.file("moved/shared.txt"));
  OutputFile after;
  openOutputFileInDirectory(after, directory, "after.txt");
  EXPECT_EQ(after.path, dir.file("out/after.txt"));
  writeText(after, "after");
  closeOutputFile(after);
  {
    OutputFile abandoned;
    openOutputFileInDirectory(abandoned, directory, "abandoned.txt");
    writeText(abandoned, "abandoned");
  }
  EXPECT_EQ(directoryEntries(dir.file("moved")), (std::vector<std::string>{"after.txt", "during.txt"}));
  EXPECT_EQ(readFile(dir.file("moved/during.txt")), "during");
  EXPECT_EQ(directoryEntries(dir.file("elsewhere")), std::vector<std::string>{});
  OutputDirectory missing;
  EXPECT_THROW(openOutputDirectory(missing, dir.file("missing")), UnhandledError);
}

TEST(OutputFileTest, AFileNamedThroughADescriptorOfTheProcessIsWrittenThroughIt) {
  // A descriptor that the process was given, open for appending to a file, named through /proc or
  // /dev/fd (that of the process or of one of its threads, which share its descriptors), or by a
  // link to that: the file keeps what it held and gets the output after it, and nothing is made
  // beside it.
  TempDir dir;
  const std::string log = writeFile(dir.file("log.txt"), "earlier\n");
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  noteGivenDescriptors();
  const std::string number = std::to_string(fd);
  std::filesystem::create_symlink("/dev/fd/" + number, dir.file("link"));
  // Another thread of the process, which waits until the paths have been written through.
  std::promise<pid_t> started;
  std::promise<void> done;
  std::thread other([&] {
    started.set_value(::gettid());
    done.get_future().wait();
  });
  const std::string process = "/proc/" + std::to_string(getpid());
  const std::string thread = process + "/task/" + std::to_string(started.get_future().get());
  std::string expected = "earlier\n";
  for (const std::string& path : {"/proc/self/fd/" + number, "/dev/fd/" + number, process + "/fd/" + number,
                                  "/proc/thread-self/fd/" + number, thread + "/fd/" + number, dir.file("link")}) {
    SCOPED_TRACE(path);
    OutputFile file;
    openOutputFile(file, path);
    writeText(file, path + "\n");
    closeOutputFile(file);
    expected += path + "\n";
    EXPECT_EQ(readFile(log), expected);
    EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"link", "log.txt"}));
  }
  done.set_value();
  other.join();
  ::close(fd);
  // One open only for reading is refused, as a read-only file is; so is one that the process opened
  // after it noted those it was given, even for appending.
  const int reading = ::open(log.c_str(), O_RDONLY);
  ASSERT_GE(reading, 0);
  noteGivenDescriptors();
  const int later = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(later, 0);
  for (const int refused : {reading, later}) {
    const std::string path = "/dev/fd/" + std::to_string(refused);
    OutputFile file;
    try {
      openOutputFile(file, path);
      ADD_FAILURE() << path << " was opened for writing";
    } catch (const UnhandledError& e) {
      EXPECT_EQ(e.message, "cannot open: " + path);
    }
  }
  ::close(reading);
  ::close(later);
  EXPECT_EQ(readFile(log), expected);
}

TEST(OutputFileTest, FilesCompletedTogetherArePutInPlaceTogether) {
  // Every file is complete before the first takes its place: a failure to complete the second
  // leaves the first one's older file as it was.
  TempDir dir;
  const std::string first = writeFile(dir.file("first"), "old first");
  const std::string second = writeFile(dir.file("second"), "old second");
  OutputFile files[2];
  openOutputFile(files[0], first);
  openOutputFile(files[1], second);
  writeText(files[0], "new first");
  writeText(files[1], "new second");
  EXPECT_EQ(completeOutputFile(files[0]), 9);
  EXPECT_EQ(readFile(first), "old first");
  std::filesystem::remove(second);
  std::filesystem::create_directory(second);  // the second cannot take its place now
  EXPECT_EQ(completeOutputFile(files[1]), 10);
  placeOutputFile(files[0]);
  EXPECT_EQ(readFile(first), "new first");
  EXPECT_THROW(placeOutputFile(files[1]), UnhandledError);
  EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"first", "second"}));
}

TEST(OutputFileTest, AnInterruptRemovesTheTemporariesOfFilesStillBeingWritten) {
  // The removal is the end of the process's output files: a file started after it waits for the
  // end forever. So it runs in a process of its own, started afresh for this test alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto interrupted = [] {
    TempDir dir;
    OutputFile done;
    openOutputFile(done, dir.file("done"));
    writeText(done, "complete");
    closeOutputFile(done);
    const std::string old = writeFile(dir.file("old"), "old");
    OutputFile first;
    OutputFile second;
    openOutputFile(first, old);
    openOutputFile(second, dir.file("new"));
    writeText(first, "unfinished");
    // One in an output directory that has been renamed since.
    std::filesystem::create_directory(dir.file("out"));
    OutputDirectory directory;
    openOutputDirectory(directory, dir.file("out"));
    OutputFile third;
    openOutputFileInDirectory(third, directory, "third");
    // And one named by its path in that directory.
    OutputFile fourth;
    openOutputFile(fourth, dir.file("out/fourth"));
    std::filesystem::rename(dir.file("out"), dir.file("moved"));
    if (directoryEntries(dir.path).size() != 5 || directoryEntries(dir.file("moved")).size() != 2) return false;
    removeUnfinishedOutputFiles();
    return directoryEntries(dir.path) == std::vector<std::string>{"done", "moved", "old"} &&
           directoryEntries(dir.file("moved")).empty() && readFile(old) == "old";
  };
  EXPECT_EXIT(std::_Exit(interrupted() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(OutputFileTest, AMovedFileTakesItsTemporaryAlong) {
  TempDir dir;
  const std::string kept = writeFile(dir.file("kept"), "old");
  OutputFile first;
  openOutputFile(first, dir.file("moved"));
  writeText(first, "moved ");
  // Text written before the move must go along with the temporary, whether or not it is still
  // buffered.
  OutputFile second = std::move(first);
  writeText(second, "content");
  OutputFile abandoned;
  openOutputFile(abandoned, kept);
  writeText(abandoned, "new");
  abandoned = std::move(second);  // the file that was being written there is given up
  // "moved " and "content" make 6 + 7 bytes; the three bytes of the abandoned file do not count.
  EXPECT_EQ(closeOutputFile(abandoned), 13);
  EXPECT_EQ(readFile(dir.file("moved")), "moved content");
  EXPECT_EQ(readFile(kept), "old");
  EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"kept", "moved"}));
}

TEST(OutputFileTest, ManyFilesOpenAtOnceAreAllWritten) {
  // More than the interrupt list holds: the files beyond it are written in place.
  TempDir dir;
  std::vector<OutputFile> files(100);
  // All files are opened before the first is closed, otherwise the list would never fill up.
  for (size_t i = 0; i < files.size(); ++i) {
    openOutputFile(files[i], dir.file(std::to_string(i)));
    writeText(files[i], std::to_string(i));
  }
  for (OutputFile& file : files) closeOutputFile(file);
  // An equal count shows that no temporary was left behind.
  EXPECT_EQ(directoryEntries(dir.path).size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(readFile(dir.file(std::to_string(i))), std::to_string(i));
}

}  // namespace
