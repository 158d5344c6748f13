// A status-200 answer through a look-up's result, the element of its JSON file included: any body
// either gives a result or raises the program's own error. The result is read in one pass, without
// a parse tree: it must fail as the answer parsed whole fails (the same message), and otherwise
// hold the cells that the tree gives at each column's path, for each kind of look-up. A body that
// the JSON writer (nlohmann-json) reads itself, with no name given twice in one object, must give
// exactly the element the writer prints, and the element of any body must read back as JSON.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "commands/virustotal/vt_request.h"
#include "commands/virustotal/vt_response.h"
#include "general/errors.h"
#include "general/json.h"
#include "../tests/support/tree_cells.h"

namespace {

using Json = nlohmann::ordered_json;

// Whether some object of the text holds one name twice, read through the writer's own reader.
struct RepeatedNames : nlohmann::json_sax<Json> {
  std::vector<std::set<std::string>> names;
  bool repeated = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    names.emplace_back();
    return true;
  }
  bool key(string_t& name) override {
    if (!names.back().insert(name).second) repeated = true;
    return true;
  }
  bool end_object() override {
    names.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// The one-pass result fails as the whole parse does, or holds the tree's cells.
void expectTheTreesCells(const LookupKind& kind, const std::string& body, bool keepResponse, VirusTotalResult& result) {
  std::string failure;
  try {
    result = lookupResult(kind, "h", 200, body, keepResponse);
  } catch (const UnhandledError& error) {
    failure = error.message + " [" + error.kind + "]";
  }
  if (nestsDeeperThan(body, maxResponseDepth)) {
    if (!failure.ends_with("failed: the body is nested deeper than 64 levels [HttpError]")) std::abort();
    return;
  }
  JsonLineParser parser;
  JsonNode answer;
  try {
    answer = parseJsonText(parser, body);
  } catch (const UnhandledError& error) {
    if (failure != error.message + " [" + error.kind + "]") std::abort();
    return;
  }
  if (!failure.empty()) std::abort();
  RowTable expected = treeCells(kind, answer);
  for (size_t i = 0; i < kind.columns.size(); ++i) {
    const CellSource source = kind.columns[i].source;
    if ((source == CellSource::Date || source == CellSource::Value) && result.row[i] != expected[i]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  VirusTotalResult result;
  expectTheTreesCells(domainLookup, body, false, result);
  expectTheTreesCells(ipLookup, body, false, result);
  result = VirusTotalResult();
  expectTheTreesCells(hashLookup, body, true, result);
  if (result.row.empty()) return 0;  // no result: the body is not an answer
  try {
    JsonLineParser reader;
    (void)parseJsonText(reader, result.response);
  } catch (const UnhandledError&) {
    std::abort();
  }
  RepeatedNames sax;
  try {
    if (!Json::sax_parse(body, &sax) || sax.repeated) return 0;
    const std::string pretty = Json::parse(body).dump(2, ' ', false, Json::error_handler_t::replace);
    std::string element;
    for (const char c : pretty) {
      element += c;
      if (c == '\n') element += "  ";
    }
    if (element != result.response) std::abort();
  } catch (const nlohmann::json::exception&) {
    // Not for the writer's reader (a number beyond the range of a double).
  }
  return 0;
}
