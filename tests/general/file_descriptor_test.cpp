/*
 * Follows one descriptor number through moves, scope end, replacement and explicit closing, asking
 * the kernel at each stage whether the number is still open. A second test covers failed opens and
 * writes.
 */
#include "general/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <utility>

namespace {

// F_GETFD fails on a closed number, so this does not depend on what the owner object believes.
bool isOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptorTest, OneOwnerClosesOnce) {
  int fd = -1;
  {
    FileDescriptor first = openFile("/dev/null", O_RDONLY);
    ASSERT_TRUE(isOpen(first));
    fd = first.fd;
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);  // never inherited by child processes
    FileDescriptor second = std::move(first);
    EXPECT_FALSE(isOpen(first));
    EXPECT_EQ(second.fd, fd);
    FileDescriptor third;
    third = std::move(second);
    EXPECT_EQ(third.fd, fd);
    EXPECT_TRUE(isOpenDescriptor(fd));
  }
  EXPECT_FALSE(isOpenDescriptor(fd));

  FileDescriptor replaced = openFile("/dev/null", O_RDONLY);
  fd = replaced.fd;
  replaced = openFile("/dev/zero", O_RDONLY);  // the first one is closed, not leaked
  EXPECT_TRUE(isOpen(replaced));
  // The kernel may hand out a freed number again, so an equal number is accepted as well.
  EXPECT_TRUE(fd == replaced.fd || !isOpenDescriptor(fd));
  EXPECT_TRUE(closeFile(replaced));
  EXPECT_FALSE(isOpen(replaced));
  EXPECT_TRUE(closeFile(replaced));  // closing what is closed does nothing
}

TEST(FileDescriptorTest, FailuresAreReported) {
  EXPECT_FALSE(isOpen(openFile("/nonexistent-dir/file", O_RDONLY)));
  FileDescriptor full = openFile("/dev/full", O_WRONLY);
  if (!isOpen(full)) GTEST_SKIP() << "no /dev/full";
  EXPECT_FALSE(writeAll(full.fd, "x", 1));
  // Writing zero bytes succeeds even on a device that refuses data.
  EXPECT_TRUE(writeAll(full.fd, "", 0));
}

}  // namespace
