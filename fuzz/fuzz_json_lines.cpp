// The line reader with the JSON line parser and its error scanner: the input is written to a
// memory file and read back line by line, every line parsed as a record; a line that is not JSON
// gets the parse-error message that names its line, a line over the reader's limit its report.
// The first byte sets the line limit (1 to 256 bytes), so that the limit is met within small
// inputs.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "general/errors.h"
#include "general/json.h"
#include "general/timeline.h"

namespace {

// Touches a record's members as the commands read them.
void readRecord(JsonNode record) {
  (void)extractStr(record, "Channel");
  (void)getJsonValue(record, {"Details", "SrcIP"}, "Unknown");
  (void)getJsonValue(record, {"EventID"}, "Unknown");
  (void)hasKey(record, "Details");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string path = writeMemoryFile(data + 1, size - 1);
  const size_t lineLimit = 1 + data[0];
  // One reader and one parser for every input, as one serves every line of a run.
  static LineReader reader;
  static JsonLineParser parser;
  openLineReader(reader, path, lineLimit);
  std::string_view line;
  int64_t lineNumber = 0;
  bool raised = false;
  try {
    while (nextLine(reader, line)) {
      if (line.size() > lineLimit) std::abort();
      ++lineNumber;
      JsonNode record;
      if (tryParseJsonLine(parser, line, record)) {
        readRecord(record);
        continue;
      }
      // The first line that is not JSON takes the raising path as in a run; the others get the
      // same message without the cost of an exception.
      std::string message;
      if (!raised) {
        raised = true;
        try {
          parseJsonLine(parser, lineNumber, line);
          std::abort();  // parsed on the second try
        } catch (const UnhandledError& error) {
          if (error.kind != "JsonParsingError") std::abort();
          message = error.what();
        }
      } else {
        message = jsonErrorMessage(line, lineNumber);
      }
      if (message.rfind("input(" + std::to_string(lineNumber) + ", ", 0) != 0) std::abort();
    }
  } catch (const UnhandledError& error) {
    if (error.kind != "LineTooLongError") throw;
  }
  if (reader.lineNumber != lineNumber) std::abort();
  return 0;
}
