#pragma once
// The MitreTags member that both ATT&CK reports read.
#include "general/json.h"

// The record's MitreTags array; false when the record is not an object or has no such array.
inline bool findMitreTags(JsonNode record, simdjson::dom::array& tags) {
  JsonNode value;
  return findMember(record, "MitreTags", value) && value.get_array().get(tags) == simdjson::SUCCESS;
}
