#pragma once
// The design that list-undetected-evtx and list-unused-rules share: the files under a directory
// whose names never appear in one column of a CSV timeline, with their share in percent, listed on
// the console or in a text file.
#include <string>
#include <string_view>

// What differs between the two commands.
struct UnlistedFilesTexts {
  std::string_view extension;     // ".evtx"
  std::string_view noneMissing;   // "Great! No undetected evtx files were found."
  std::string_view someMissing;   // "Undetected evtx file identified."
  std::string_view percentText;   // "% of the evtx files did not have any detections."
  std::string_view countLabel;    // "Number of evtx files not detected: "
};

struct UnlistedFilesRun {
  std::string columnName;
  std::string directory;
  std::string output;
  bool quiet;
  std::string timeline;
};

void listUnlistedFiles(const UnlistedFilesTexts& texts, const UnlistedFilesRun& run);

// The share as printf's "%#.4g" writes it: four significant digits, trailing zeros kept.
std::string formatPercentage(double percentage);
