#include "general/skeleton.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "general/console.h"
#include "general/errors.h"
#include "support/capture.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

// A skip raised in SetUp keeps the test body from running, so each test using this fixture needs
// standard output to be redirected.
class SkeletonOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    if (stdoutIsTerminal()) GTEST_SKIP() << "standard output is a terminal";
  }
};

TEST(SkeletonTest, FormatFileSize) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // The unit is picked from the byte count before rounding, so 1048575 stays in KB and reads
  // 1024.00 rather than 1.00 MB. 1152 bytes are exactly 1.125 KB, and the tie goes to the even
  // digit, giving 1.12. GB is the largest unit here, and negative counts stay in bytes.
  const Case cases[] = {
      {0, "0 Bytes"},          {1023, "1023 Bytes"},        {-5, "-5 Bytes"},
      {1024, "1.00 KB"},       {1152, "1.12 KB"},           {1536, "1.50 KB"},
      {1048575, "1024.00 KB"}, {1048576, "1.00 MB"},        {1073741823, "1024.00 MB"},
      {1073741824, "1.00 GB"}, {5368709120, "5.00 GB"},     {1099511627776, "1024.00 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFileSize(c.bytes), c.text) << c.bytes;
}

TEST(SkeletonTest, FormatFileSizeIgnoresTheLocale) {
  // A comma locale, where one is installed, must not change the decimal point.
  const char* previous = setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned earlier.
  std::string saved = previous != nullptr ? previous : "C";
  bool switched = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (setlocale(LC_NUMERIC, name) != nullptr) {
      switched = true;
      break;
    }
  }
  std::string text = formatFileSize(1536);
  // Restored before the skip and the check, so that neither way out leaves the changed locale to
  // later tests.
  setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_SKIP() << "no comma locale installed";
  EXPECT_EQ(text, "1.50 KB");
}

TEST(SkeletonTest, HoursMinutesSeconds) {
  EXPECT_EQ(hoursMinutesSeconds(0), "0 hours, 0 minutes, 0 seconds");
  EXPECT_EQ(hoursMinutesSeconds(59), "0 hours, 0 minutes, 59 seconds");
  EXPECT_EQ(hoursMinutesSeconds(3661), "1 hours, 1 minutes, 1 seconds");
  // 90001 is 25 * 3600 + 1: hours run past 24 instead of turning into days.
  EXPECT_EQ(hoursMinutesSeconds(90001), "25 hours, 0 minutes, 1 seconds");
}

TEST_F(SkeletonOutputTest, IntroAndLineCountForms) {
  TempDir dir;
  std::string path = writeFile(dir.file("t.jsonl"), "{}\r\n{}\r\n");
  EXPECT_EQ(captured([] { outputCommandIntro("Started the X command", {"one", "two"}, StepForm::Spaced); }),
            "Started the X command\n\none\ntwo\n\n");
  // The last argument sets how many blank lines follow the steps; without it there is one, as
  // above.
  EXPECT_EQ(captured([] { outputCommandIntro("Started the X command.", {"one"}, StepForm::Compact, 2); }),
            "Started the X command.\none\n\n\n");
  int64_t count = 0;
  // The count is the line feeds plus one, so two terminated lines give 3.
  EXPECT_EQ(captured([&] { count = outputLineCount(path, StepForm::Spaced); }),
            "Counting total lines. Please wait.\n\nTotal lines: 3\n\n");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(captured([&] { count = outputLineCount(path, StepForm::Compact); }),
            "Counting total lines. Please wait.\nTotal lines: 3\n\n");
}

TEST_F(SkeletonOutputTest, SavedFileLines) {
  EXPECT_EQ(captured([] { outputSavedFile("Saved results to ", "out/x.csv", 1536); }),
            "Saved results to out/x.csv (1.50 KB)\n");
  EXPECT_EQ(captured([] { outputSavedFiles({{"a-MD5.txt", 0}, {"a-SHA1.txt", 2048}}); }),
            "Saved files:\na-MD5.txt (0 Bytes)\na-SHA1.txt (2.00 KB)\n");
  EXPECT_EQ(captured([] { outputSavedFilePlain("tree.txt"); }), "Saved File tree.txt\n");
}

TEST_F(SkeletonOutputTest, ElapsedTimeFooter) {
  StartTime start = startTimer();
  // Holds only while less than a second passes between the two calls.
  EXPECT_EQ(captured([&] { outputElapsedTime(start); }), "Elapsed time: 0 hours, 0 minutes, 0 seconds\n\n");
}

TEST_F(SkeletonOutputTest, EnsureOutputDirForms) {
  TempDir dir;
  std::string nested = dir.file("a/b");
  // Neither "a" nor "a/b" exists yet, so the missing parent has to be created too.
  EXPECT_EQ(captured([&] { ensureOutputDir(nested, DirForm::Announcing); }),
            "The directory '" + nested + "' does not exist so will be created.\n\n");
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_EQ(captured([&] { ensureOutputDir(nested, DirForm::Announcing); }), "");

  std::string framed = dir.file("c");
  EXPECT_EQ(captured([&] { ensureOutputDir(framed, DirForm::Framed); }),
            "\nThe directory '" + framed + "' does not exist so will be created.\n\n");
  EXPECT_TRUE(fs::is_directory(framed));
  // The framed form prints its leading line feed even when the directory is already there.
  EXPECT_EQ(captured([&] { ensureOutputDir(framed, DirForm::Framed); }), "\n");
}

TEST_F(SkeletonOutputTest, EnsureOutputDirFailureNamesTheDirectory) {
  // A file stands at the path, or where a parent would be made.
  TempDir dir;
  std::string file = writeFile(dir.file("taken"), "");
  for (const std::string& target : {file, file + "/sub"}) {
    testing::internal::CaptureStdout();
    try {
      ensureOutputDir(target, DirForm::Framed);
      ADD_FAILURE() << "no error for " << target;
    } catch (const UnhandledError& error) {
      EXPECT_EQ(error.kind, "IOError");
      EXPECT_EQ(error.message, "cannot create: " + target);
    }
    flushOut();
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(SkeletonOutputTest, GuardsEndTheRunWithCodeOneByUnwinding) {
  // A guard shows its message and ends the run with exit code 1 through RunEnded, which unwinds
  // to main like any error; a guard that passes prints nothing.
  TempDir dir;
  const std::string folder = dir.path;
  const std::string empty = writeFile(dir.file("e.jsonl"), "");
  const std::string good = writeFile(dir.file("ok.jsonl"), "[1]\n");
  auto refusal = [](auto guard) {
    int code = -1;
    const std::string out = captured([&] {
      try {
        guard();
      } catch (const RunEnded& ended) {
        code = ended.exitCode;
      }
    });
    return std::pair{code, out};
  };
  EXPECT_EQ(refusal([&] { requireFile(folder); }),
            std::pair(1, "The file '" + folder + "' does not exist. Please specify a valid file path.\n"));
  const auto [code, out] = refusal([&] { requireJsonTimeline(empty); });
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("because it is not in JSONL format"), std::string::npos) << out;
  EXPECT_EQ(refusal([&] { requireJsonTimeline(good); }), std::pair(-1, std::string()));
  EXPECT_EQ(refusal([&] { refuseOptionValue("No."); }), std::pair(1, std::string("No.\n\n")));
  EXPECT_EQ(refusal([&] { requireListFile(folder); }), std::pair(1, "The file " + folder + " does not exist.\n"));
  EXPECT_EQ(refusal([&] { requireListFile(good); }), std::pair(-1, std::string()));
}

}  // namespace
