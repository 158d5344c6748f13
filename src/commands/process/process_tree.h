#pragma once
// The process tree of sysmon-process-tree: process objects collected from Sysmon process
// creations in two passes, assembled into one tree and rendered as indented lines.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "general/json.h"
#include "general/text_hash.h"

// True for an upper-case GUID in 8-4-4-4-12 groups, without braces.
bool isGuid(std::string_view text);

struct ProcessObject {
  std::string timeStamp;
  std::string procName;
  std::string processId;
  std::string processGuid;
  std::string parentProcessGuid;
};

// Orders by timestamp as unsigned bytes, a shorter text first when one is a prefix of the other.
int cmpTimeStamp(const ProcessObject& a, const ProcessObject& b);

// The members of a process-creation record that the collection reads, taken from the parsed
// record without failing: a member whose absence (or wrong kind) would end the run is marked,
// and the error is raised only when the collection needs it.
struct ProcessFields {
  enum class Presence : uint8_t { Present, Absent, NotObject };
  std::string_view timeStamp;
  std::string_view procName;
  std::string_view processGuid;
  std::string_view parentGuid;
  std::string_view parentImage;  // "N/A" when missing
  std::string_view processId;    // decimal text, "0" or "No PID Found"
  std::string_view parentPid;    // decimal text or "0"
  Presence proc = Presence::Present;
  Presence parentGuidMember = Presence::Present;
  Presence extraFieldInfo = Presence::Present;
  Presence parentPidMember = Presence::Present;
};
// The decimal texts of the two IDs, which the ID views of the fields may point into.
struct ProcessIdDigits {
  char pid[24];
  char parentPid[24];
};
// Details must be an object holding PGUID: "not an object: PGUID" [JsonKindError] or "key not
// found: Details" / "key not found: PGUID" [KeyError] otherwise. Nothing else is required here.
void readProcessFields(JsonNode record, ProcessFields& fields, ProcessIdDigits& digits);
// The object of the record's own process (`parent` false) or of its parent process.
ProcessObject createProcessObj(const ProcessFields& fields, bool parent);

// GUIDs are timeline text: the tables hash them with the run's keyed hash, and look them up by
// string_view.
using GuidSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// Process-creation records read before the first collected one, kept compactly: the texts in
// one buffer and, per record, the markers of its absent members.
struct EarlierRecords {
  struct Entry {
    size_t start;        // first byte of the record's texts in `text`
    uint32_t length[7];  // timeStamp, procName, processGuid, parentGuid, parentImage, processId, parentPid
    ProcessFields::Presence proc;
    ProcessFields::Presence extraFieldInfo;
    ProcessFields::Presence parentPidMember;
  };
  std::string text;
  std::vector<Entry> entries;
};

// The collection state of one run.
struct ProcessCollection {
  std::vector<ProcessObject> objects;  // the process table's values, in first-stored order
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> indexByGuid;
  GuidSet trackedGuids;
  EarlierRecords earlierLines;
  int64_t foundCount = 0;
  ProcessObject rootObject;
};
ProcessCollection startCollection(std::string_view targetGuid);
// What the forward pass reads of a line, needing nothing of the collection: Timestamp, Channel,
// EventID and RuleTitle (each must be present) and, when the record is a Sysmon process creation,
// its fields (readProcessFields). False for any other record.
bool readProcessCreation(JsonNode record, ProcessFields& fields, ProcessIdDigits& digits);
// One process-creation record of the forward pass, in file order. A missing ParentPGUID ends the
// run when the record's own GUID is not tracked.
void forwardCollect(ProcessCollection& state, const ProcessFields& fields);
// One line of the forward pass read and collected at once.
void forwardPassLine(ProcessCollection& state, JsonNode record);
// The backward pass over the records kept before the first collected one, last first.
void backwardCollect(ProcessCollection& state);

// The assembled tree: node 0 is the root; the children of node n are the nodes
// childBegin[n] .. childEnd[n] - 1, in timestamp order.
struct ProcessTree {
  std::vector<ProcessObject> nodes;
  std::vector<uint32_t> childBegin;
  std::vector<uint32_t> childEnd;
};
// Builds the tree from the root object and every stored object reachable from it through
// parent links. Consumes the collection's objects.
ProcessTree assembleProcessTree(ProcessCollection& state);

// The tree's lines in pre-order with their connectors; `emit` gets each line without a line end.
void printIndentedProcessTree(const ProcessTree& tree, const std::function<void(std::string_view)>& emit);
