/*
 * Checks that a layer file written piece by piece is byte for byte what the JSON library prints
 * for the same document. A test sets the path, adds techniques and then calls finishLayer, which
 * returns the file size or raises the error of a failed open. Files live in a TempPath directory
 * that is removed at the end of the scope.
 */
#include "commands/attack/navigator_layer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "general/errors.h"

namespace {

struct TempPath {
  std::string dir;
  TempPath() {
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer and not a
    // literal.
    std::string templ = testing::TempDir() + "layer-XXXXXX";
    dir = mkdtemp(templ.data());
  }
  ~TempPath() {
    // With an error code argument a failed removal is ignored instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The layer as the JSON library prints it whole, for comparison with the streamed file.
std::string layerAsLibraryPrintsIt(const std::vector<std::string>& tags) {
  // The ordered type keeps members in insertion order. The default JSON type sorts them by name,
  // and the byte comparison would fail.
  nlohmann::ordered_json layer;
  layer["name"] = "Dornavel detection result heatmap";
  layer["versions"] = {{"attack", "14"}, {"navigator", "4.9.1"}, {"layer", "4.5"}};
  layer["domain"] = "enterprise-attack";
  layer["description"] = "Dornavel detection result heatmap";
  layer["techniques"] = nlohmann::ordered_json::array();
  for (const auto& tag : tags) layer["techniques"].push_back({{"color", "#fd8d3c"}, {"techniqueID", tag}});
  return layer.dump(2);
}

}  // namespace

TEST(NavigatorLayer, StreamedLayerEqualsTheWholeDocumentPrintedWithIndentTwo) {
  std::string controls;
  // Covers the 32 control characters, NUL included, which JSON text must escape.
  for (char c = 0; c < 0x20; ++c) controls += c;
  const std::vector<std::vector<std::string>> cases{
      {"T1059"},
      {"T1059.001", "T1059.001", "T1105", ""},
      {"a\"b\\c", controls, "del\x7f", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "/slash/"},
  };
  for (const auto& tags : cases) {
    TempPath temp;
    NavigatorLayer layer;
    layer.path = temp.dir + "/layer.json";
    // Repeated and empty tags are written too: the second case must give four entries, two of them
    // T1059.001.
    for (const auto& tag : tags) addTechnique(layer, tag);
    const int64_t size = finishLayer(layer);
    const std::string expected = layerAsLibraryPrintsIt(tags);
    EXPECT_EQ(readAll(layer.path), expected);
    EXPECT_EQ(size, static_cast<int64_t>(expected.size()));
  }
}

TEST(NavigatorLayer, NoTechniqueCreatesNoFile) {
  TempPath temp;
  NavigatorLayer layer;
  layer.path = temp.dir + "/layer.json";
  EXPECT_EQ(finishLayer(layer), 0);
  EXPECT_NE(access(layer.path.c_str(), F_OK), 0);
}

TEST(NavigatorLayer, AFileThatCannotBeCreatedFailsWhenTheLayerIsFinished) {
  TempPath temp;
  NavigatorLayer layer;
  layer.path = temp.dir + "/missing/layer.json";
  // A failed open stays silent here, and on the next call, until finishLayer reports it.
  EXPECT_NO_THROW(addTechnique(layer, "T1059"));
  EXPECT_NO_THROW(addTechnique(layer, "T1082"));
  try {
    finishLayer(layer);
    FAIL() << "no error";
  } catch (const UnhandledError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open: " + layer.path);
    EXPECT_EQ(e.kind, "IOError");
  }
}
