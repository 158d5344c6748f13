#include "general/csv_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "general/errors.h"
#include "support/support.h"

namespace {

ScanSettings settingsOf(size_t chunkSize, size_t threads) {
  return {.chunkSize = chunkSize, .smallFileSize = 0, .threadCount = threads, .chunksPerWorker = 2};
}

// A row as the apply step sees it: its line, its fields and its bytes.
struct SeenRow {
  int64_t lineNumber;
  std::string fields;
  std::string raw;
  bool operator==(const SeenRow&) const = default;
};

struct RowsRun {
  std::vector<SeenRow> rows;
  std::string error;
  bool operator==(const RowsRun&) const = default;
};

struct RowResult {
  std::string_view fields;
  std::string_view raw;
};

// The header is read first; then every row, each checked to have at least two fields, as the
// commands check theirs.
RowsRun scanRows(const std::string& path, const ScanSettings* settings, size_t limit = maxLineLength) {
  RowsRun run;
  CsvReader reader;
  reader.keepRaw = true;
  if (!openCsvReader(reader, path)) return {{}, "cannot open"};
  reader.lineLimit = limit;
  try {
    CsvRow header;
    if (!readCsvRow(reader, header)) return run;
    auto read = [](const CsvRow& row, LineOutput<RowResult>& out) {
      if (row.fieldCount < 2) raiseCsvRowFault(row, "two fields expected");
      std::string& fields = scratchText(out);
      fields.clear();
      for (size_t i = 0; i < row.fieldCount; ++i) fields += row.texts[i] + "|";
      emitResult(out, RowResult{keepText(out, fields), keepText(out, row.raw)});
    };
    auto apply = [&](const RowResult& row, int64_t lineNumber) {
      run.rows.push_back({lineNumber, std::string(row.fields), std::string(row.raw)});
    };
    if (settings == nullptr) {
      // The one-thread reading, written out plainly.
      CsvRow row;
      while (readCsvRow(reader, row)) {
        if (row.fieldCount < 2) raiseCsvRowFault(row, "two fields expected");
        std::string fields;
        for (size_t i = 0; i < row.fieldCount; ++i) fields += row.texts[i] + "|";
        run.rows.push_back({row.lineNumber, fields, std::string(row.raw)});
      }
    } else {
      scanCsvRowsWith<RowResult>(reader, nullptr, read, apply, *settings);
    }
  } catch (const UnhandledError& e) {
    run.error = unhandledReport(e);
  }
  return run;
}

// Rows with quoted fields that hold line breaks (so that chunks begin inside them), commas,
// doubled quotes, bare CRs ending rows, empty lines and faults.
std::string randomCsv(std::mt19937& random, bool withFaults) {
  static const std::vector<std::string> pieces = {
      "plain", "",        "\"quoted\"", "\"two\nlines\"", "\"three\r\nli\nnes\"", "\"a,b\"", "\"say \"\"hi\"\"\"",
      "x\"y",  "\"\n\"", "\"\n\"\"\n\"",   "\"\",\"\"",      "long-" + std::string(random() % 90, 'z')};
  std::string text = "\"h1\",h2\r\n";
  const int rows = 20 + static_cast<int>(random() % 60);
  for (int r = 0; r < rows; ++r) {
    const int fields = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < fields; ++f) {
      if (f > 0) text += ',';
      text += pieces[random() % pieces.size()];
    }
    switch (random() % 12) {
      case 0:
        text += '\r';  // a bare CR: the next row begins inside the line
        break;
      case 1:
        text += "\n\n";
        break;
      case 2:
        if (withFaults) text += "\"bad\"x";
        text += "\n";
        break;
      case 3:
        text += "\r\n";
        break;
      default:
        text += "\n";
    }
  }
  if (random() % 3 == 0) text += "\"open";  // a quote that is never closed
  return text;
}

// Every pass on the workers, with chunks of many sizes, gives the one-thread reading: the rows
// with their lines and bytes, and the report of the first fault (a CSV fault, a row the read step
// refuses, a quote never closed) after the rows before it.
TEST(CsvScanTest, WorkersGiveTheOneThreadReading) {
  TempDir dir;
  const std::string path = dir.file("t.csv");
  std::mt19937 random(21);
  for (int round = 0; round < 60; ++round) {
    writeFile(path, randomCsv(random, round % 2 == 1));
    const RowsRun expected = scanRows(path, nullptr);
    for (size_t chunkSize : {1, 4, 16, 100, 1 << 20}) {
      for (size_t threads : {1, 3}) {
        const ScanSettings settings = settingsOf(chunkSize, threads);
        EXPECT_EQ(scanRows(path, &settings), expected)
            << "round " << round << ", chunk " << chunkSize << ", " << threads << " threads";
      }
    }
  }
}

TEST(CsvScanTest, EdgesOfTheFile) {
  const std::string longRow = "\"" + std::string(3000, 'q') + "\n" + std::string(3000, 'r') + "\",x\n";
  const std::vector<std::string> contents = {
      "h1,h2\n",
      "h1,h2",
      "\xEF\xBB\xBFh1,h2\r\na,b\r\n",
      "h1,h2\ra,b\nc,d\n",  // the header ends inside a line
      "\"h\n1\",h2\na,b\n",  // the header spans lines
      "h1,h2\n" + longRow + "a,b\n" + longRow,  // rows that run on far past a chunk
      "h1,h2\na,b\n" + std::string(5000, 'x') + ",y\n",  // a line longer than the limit
      "h1,h2\n" + std::string(5000, 'x') + ",y\n",  // and the last line, right after the header
      "h1,h2\n" + std::string(5000, 'x') + ",y",
      "h1,h2\nonly\n",
  };
  TempDir dir;
  for (size_t c = 0; c < contents.size(); ++c) {
    const std::string path = writeFile(dir.file("e.csv"), contents[c]);
    const RowsRun expected = scanRows(path, nullptr, 4000);
    for (size_t chunkSize : {3, 64, 1 << 20}) {
      const ScanSettings settings = settingsOf(chunkSize, 4);
      RowsRun got = scanRows(path, &settings, 4000);
      EXPECT_EQ(got, expected) << "content " << c << ", chunk " << chunkSize;
    }
  }
}

}  // namespace
