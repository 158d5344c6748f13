/*
 * Streams a layer's JSON as fixed text around the tags, with the technique count as its state:
 * zero means that no file is open yet. The first tag therefore opens the file and writes the head,
 * and later ones put a comma before their entry. finishLayer comes once, after the last tag, to
 * write the tail or raise the stored failure.
 */
#include "commands/attack/navigator_layer.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// The layer up to its technique list, as an indent of 2 prints it.
constexpr std::string_view layerStart =
    "{\n"
    "  \"name\": \"Dornavel detection result heatmap\",\n"
    "  \"versions\": {\n"
    "    \"attack\": \"14\",\n"
    "    \"navigator\": \"4.9.1\",\n"
    "    \"layer\": \"4.5\"\n"
    "  },\n"
    "  \"domain\": \"enterprise-attack\",\n"
    "  \"description\": \"Dornavel detection result heatmap\",\n"
    "  \"techniques\": [";
constexpr std::string_view entryStart = "\n    {\n      \"color\": \"#fd8d3c\",\n      \"techniqueID\": ";
constexpr std::string_view entryEnd = "\n    }";
constexpr std::string_view layerEnd = "\n  ]\n}";

bool needsEscape(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed and pass
    // for a control character.
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
}

void writeJsonText(OutputFile& file, std::string_view text) {
  if (!needsEscape(text)) {
    // Timeline texts are valid UTF-8 (the parser checks it), so every other byte stays as it is.
    writeText(file, "\"");
    writeText(file, text);
    writeText(file, "\"");
    return;
  }
  // dump adds the surrounding quotes itself, so a"b comes out as "a\"b"; the false keeps non-ASCII
  // characters unescaped.
  writeText(file, nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

void addTechnique(NavigatorLayer& layer, std::string_view tag) {
  if (layer.failure) return;
  try {
    if (layer.techniques == 0) {
      openOutputFile(layer.file, layer.path);
      writeText(layer.file, layerStart);
    } else {
      writeText(layer.file, ",");
    }
    writeText(layer.file, entryStart);
    writeJsonText(layer.file, tag);
    writeText(layer.file, entryEnd);
  } catch (...) {
    layer.failure = std::current_exception();
  }
  // Counted even when the write failed, so a caller that tests for zero still reaches finishLayer
  // and its error.
  ++layer.techniques;
}

int64_t finishLayer(NavigatorLayer& layer) {
  if (layer.failure) std::rethrow_exception(layer.failure);
  if (layer.techniques == 0) return 0;
  writeText(layer.file, layerEnd);
  return closeOutputFile(layer.file);
}
