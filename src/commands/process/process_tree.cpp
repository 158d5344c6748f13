/*
 * Rebuilds the ancestors and descendants of one process from Sysmon process creation records and
 * prints them as an indented tree. startCollection seeds a set of tracked GUIDs, and
 * forwardPassLine then stores records that touch the set and keeps the ones seen before the first
 * match. backwardCollect walks those kept records from last to first to climb to older ancestors.
 * assembleProcessTree links the stored objects by GUID, and printIndentedProcessTree emits one
 * line per node. The steps share a ProcessCollection and must run in this order, because assembly
 * moves the objects out of it.
 */
#include "commands/process/process_tree.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "general/errors.h"
#include "general/regex.h"

bool isGuid(std::string_view text) {
  // A function-local static, so the pattern is compiled once, on the first call.
  static const Regex guidPattern =
      compileRegex("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  return regexSearch(guidPattern, text);
}

// The order is that of the text, so it matches time order only while the timestamps share one
// format. "N/A" sorts after a timestamp that starts with a digit.
int cmpTimeStamp(const ProcessObject& a, const ProcessObject& b) {
  // std::char_traits<char>::compare compares as unsigned bytes, a prefix first.
  int result = std::string_view(a.timeStamp).compare(b.timeStamp);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

namespace {

constexpr std::string_view notAvailable = "N/A";

// A tolerated integer member: its decimal text ("0" for another kind), written into `digits`.
std::string_view integerText(JsonNode value, char (&digits)[24]) {
  // A 64-bit integer needs at most 20 characters, so 24 are enough. The returned view points into
  // digits, which must outlive it.
  auto result = std::to_chars(digits, digits + sizeof digits, intOr(value));
  return {digits, static_cast<size_t>(result.ptr - digits)};
}

[[noreturn]] void raiseKeyNotFound(std::string_view key) {
  raiseError("key not found: " + std::string(key), "KeyError");
}

}  // namespace

// Absent Proc, ParentPGUID and ParentPID members are only noted here; createProcessObj raises for
// them if the record turns out to be needed. The PID texts live in digits, so the caller keeps it
// alive as long as fields.
void readProcessFields(JsonNode record, ProcessFields& fields, ProcessIdDigits& digits) {
  using Presence = ProcessFields::Presence;
  fields.timeStamp = hasKey(record, "Timestamp") ? textOr(requireMember(record, "Timestamp"), notAvailable)
                                                 : notAvailable;
  JsonNode details = requireMember(record, "Details");
  fields.processGuid = textOr(requireMember(details, "PGUID"), notAvailable);

  // A PID of 4 gives "4", a PID that is not an integer gives "0", and a missing one gives "No PID
  // Found".
  fields.processId = hasKey(details, "PID") ? integerText(requireMember(details, "PID"), digits.pid)
                                            : std::string_view("No PID Found");
  fields.proc = hasKey(details, "Proc") ? Presence::Present : Presence::Absent;
  fields.procName = fields.proc == Presence::Present ? textOr(requireMember(details, "Proc"), notAvailable)
                                                     : std::string_view();
  fields.parentGuidMember = hasKey(details, "ParentPGUID") ? Presence::Present : Presence::Absent;
  fields.parentGuid = fields.parentGuidMember == Presence::Present
                          ? textOr(requireMember(details, "ParentPGUID"), notAvailable)
                          : std::string_view();
  fields.parentPidMember = hasKey(details, "ParentPID") ? Presence::Present : Presence::Absent;
  fields.parentPid = fields.parentPidMember == Presence::Present
                         ? integerText(requireMember(details, "ParentPID"), digits.parentPid)
                         : std::string_view();

  fields.extraFieldInfo = Presence::Absent;
  fields.parentImage = notAvailable;
  if (hasKey(record, "ExtraFieldInfo")) {
    JsonNode extra = requireMember(record, "ExtraFieldInfo");
    if (!extra.is_object()) {
      // Noted and not raised, because a record that is never turned into a parent object may carry
      // such a value.
      fields.extraFieldInfo = Presence::NotObject;
    } else {
      fields.extraFieldInfo = Presence::Present;
      if (hasKey(extra, "ParentImage")) fields.parentImage = textOr(requireMember(extra, "ParentImage"), notAvailable);
    }
  }
}

ProcessObject createProcessObj(const ProcessFields& fields, bool parent) {
  using Presence = ProcessFields::Presence;
  ProcessObject object;
  if (!parent) {
    // Read in this order; the first absent member ends the run.
    object.processId = fields.processId;
    object.timeStamp = fields.timeStamp;
    if (fields.proc == Presence::Absent) raiseKeyNotFound("Proc");
    object.procName = fields.procName;
    object.processGuid = fields.processGuid;
    if (fields.parentGuidMember == Presence::Absent) raiseKeyNotFound("ParentPGUID");
    object.parentProcessGuid = fields.parentGuid;
  } else {
    // A missing ExtraFieldInfo or ParentImage is tolerated; a non-object ExtraFieldInfo is not.
    if (fields.extraFieldInfo == Presence::NotObject) raiseError("not an object: ParentImage", "JsonKindError");
    object.procName = fields.parentImage;
    object.timeStamp = notAvailable;
    if (fields.parentPidMember == Presence::Absent) raiseKeyNotFound("ParentPID");
    object.processId = fields.parentPid;
    if (fields.parentGuidMember == Presence::Absent) raiseKeyNotFound("ParentPGUID");
    object.processGuid = fields.parentGuid;
    object.parentProcessGuid = notAvailable;
  }
  return object;
}

namespace {

void storeObject(ProcessCollection& state, ProcessObject object) {
  auto found = state.indexByGuid.find(std::string_view(object.processGuid));
  if (found != state.indexByGuid.end()) {
    state.objects[found->second] = std::move(object);
    return;
  }
  auto index = static_cast<uint32_t>(state.objects.size());
  // Must come before the move below, which leaves processGuid unspecified.
  state.indexByGuid.emplace(object.processGuid, index);
  state.objects.push_back(std::move(object));
}

// Tracking the parent GUID too lets the backward pass climb, and makes the forward pass collect
// siblings: once B with parent A is stored, a later C with parent A matches as well.
void track(ProcessCollection& state, const ProcessObject& object) {
  state.trackedGuids.emplace(object.processGuid);
  state.trackedGuids.emplace(object.parentProcessGuid);
}

bool isTracked(const ProcessCollection& state, std::string_view guid) {
  return state.trackedGuids.find(guid) != state.trackedGuids.end();
}

// Keeps the members of a record that the backward pass may need (a simdjson field never
// exceeds 4 GiB, so 32-bit lengths suffice).
void keepEarlier(EarlierRecords& earlier, const ProcessFields& fields) {
  EarlierRecords::Entry entry{};
  entry.start = earlier.text.size();
  // restoreEarlier reads the texts back in this same order, and backwardCollect relies on
  // processGuid being third.
  const std::string_view texts[7] = {fields.timeStamp,   fields.procName,  fields.processGuid,
                                     fields.parentGuid,  fields.parentImage, fields.processId,
                                     fields.parentPid};
  for (size_t i = 0; i < 7; ++i) {
    earlier.text += texts[i];
    entry.length[i] = static_cast<uint32_t>(texts[i].size());
  }
  // The presence of ParentPGUID is not kept, since forwardCollect raises for an absent one before
  // it gets here.
  entry.proc = fields.proc;
  entry.extraFieldInfo = fields.extraFieldInfo;
  entry.parentPidMember = fields.parentPidMember;
  earlier.entries.push_back(entry);
}

// The restored views point into earlier.text, so that string must not change while fields is in
// use.
void restoreEarlier(const EarlierRecords& earlier, const EarlierRecords::Entry& entry, ProcessFields& fields) {
  std::string_view texts[7];
  size_t at = entry.start;
  for (size_t i = 0; i < 7; ++i) {
    texts[i] = std::string_view(earlier.text).substr(at, entry.length[i]);
    at += entry.length[i];
  }
  fields.timeStamp = texts[0];
  fields.procName = texts[1];
  fields.processGuid = texts[2];
  fields.parentGuid = texts[3];
  fields.parentImage = texts[4];
  fields.processId = texts[5];
  fields.parentPid = texts[6];
  fields.proc = entry.proc;
  fields.parentGuidMember = ProcessFields::Presence::Present;  // read by the forward pass
  fields.extraFieldInfo = entry.extraFieldInfo;
  fields.parentPidMember = entry.parentPidMember;
}

}  // namespace

// With only the target tracked, the first match is either the target's own record or that of a
// direct child.
ProcessCollection startCollection(std::string_view targetGuid) {
  ProcessCollection state;
  state.trackedGuids.emplace(targetGuid);
  return state;
}

bool readProcessCreation(JsonNode record, ProcessFields& fields, ProcessIdDigits& digits) {
  requireMember(record, "Timestamp");  // every line must carry one
  std::string_view channel = requireText(record, "Channel");
  int64_t eventId = requireInt(record, "EventID");
  std::string_view title = requireText(record, "RuleTitle");
  // The members above are read before this filter, so records of other channels must carry them
  // too. On false, fields and digits are left unfilled.
  if (channel != "Sysmon" || eventId != 1 || (title != "Proc Exec" && title != "Proc Exec (Sysmon Alert)")) {
    return false;
  }
  readProcessFields(record, fields, digits);
  return true;
}

void forwardCollect(ProcessCollection& state, const ProcessFields& fields) {
  if (!isTracked(state, fields.processGuid)) {
    if (fields.parentGuidMember == ProcessFields::Presence::Absent) raiseKeyNotFound("ParentPGUID");
    if (!isTracked(state, fields.parentGuid)) {
      // Only records before the first match are kept for the backward pass; later ones that match
      // nothing are dropped.
      if (state.foundCount == 0) keepEarlier(state.earlierLines, fields);
      return;
    }
  }
  ProcessObject object = createProcessObj(fields, false);
  if (state.foundCount == 0) {
    ProcessObject parentObject = createProcessObj(fields, true);
    state.rootObject = parentObject;
    storeObject(state, std::move(parentObject));
  }
  track(state, object);
  storeObject(state, std::move(object));
  ++state.foundCount;
}

// Both locals end with the call, so forwardCollect has to copy whatever it keeps.
void forwardPassLine(ProcessCollection& state, JsonNode record) {
  ProcessFields fields;
  ProcessIdDigits digits;
  if (readProcessCreation(record, fields, digits)) forwardCollect(state, fields);
}

void backwardCollect(ProcessCollection& state) {
  const EarlierRecords& earlier = state.earlierLines;
  ProcessFields fields;
  // Going backwards lets one pass follow the whole chain, provided parents were logged before
  // their children. With kept records A, then B whose parent is A, and a target whose parent is B,
  // B matches first and tracks A, which then matches too.
  for (size_t i = earlier.entries.size(); i-- > 0;) {
    const EarlierRecords::Entry& entry = earlier.entries[i];
    // Finds the GUID without restoring the entry: with start 100 and lengths 30 and 7 for
    // timestamp and name, it begins at 137.
    std::string_view guid = std::string_view(earlier.text).substr(entry.start + entry.length[0] + entry.length[1],
                                                                  entry.length[2]);
    if (!isTracked(state, guid)) continue;
    restoreEarlier(earlier, entry, fields);
    ProcessObject object = createProcessObj(fields, false);
    track(state, object);
    storeObject(state, std::move(object));
    ProcessObject parentObject = createProcessObj(fields, true);
    // Overwritten at each match, so the root ends as the parent of the earliest ancestor found.
    state.rootObject = parentObject;
    storeObject(state, std::move(parentObject));
  }
}

ProcessTree assembleProcessTree(ProcessCollection& state) {
  constexpr uint32_t noIndex = std::numeric_limits<uint32_t>::max();
  std::vector<ProcessObject>& objects = state.objects;
  const auto count = static_cast<uint32_t>(objects.size());
  auto indexOf = [&](const std::string& guid) {
    auto found = state.indexByGuid.find(std::string_view(guid));
    return found == state.indexByGuid.end() ? noIndex : found->second;
  };

  // The children of every stored object, each list in timestamp order: one stable sort of all
  // objects (equal timestamps keep table order), then a stable bucketing by parent.
  std::vector<uint32_t> byTime(count);
  for (uint32_t i = 0; i < count; ++i) byTime[i] = i;
  std::stable_sort(byTime.begin(), byTime.end(),
                   [&](uint32_t a, uint32_t b) { return cmpTimeStamp(objects[a], objects[b]) < 0; });
  std::vector<uint32_t> parentOf(count);
  // Holds child counts shifted by one slot, which the running sum turns into start offsets. Four
  // objects with parents none, 0, 0 and 1 give 0,2,1,0,0 and then 0,2,3,3,3: object 0 owns slots 0
  // and 1, object 1 owns slot 2.
  std::vector<uint32_t> firstChild(static_cast<size_t>(count) + 1, 0);
  for (uint32_t i = 0; i < count; ++i) {
    parentOf[i] = indexOf(objects[i].parentProcessGuid);
    if (parentOf[i] != noIndex) ++firstChild[parentOf[i] + 1];
  }
  for (uint32_t i = 0; i < count; ++i) firstChild[i + 1] += firstChild[i];
  std::vector<uint32_t> children(firstChild[count]);
  {
    // A separate write position per parent, so that firstChild keeps the offsets needed by the
    // walk below.
    std::vector<uint32_t> filled(firstChild.begin(), firstChild.end() - 1);
    for (uint32_t i : byTime) {
      if (parentOf[i] != noIndex) children[filled[parentOf[i]]++] = i;
    }
  }

  // The root stands for its GUID: the object stored under it is not placed again.
  std::vector<bool> placed(count, false);
  const uint32_t rootIndex = indexOf(state.rootObject.processGuid);
  if (rootIndex != noIndex) placed[rootIndex] = true;

  // Depth-first with an explicit stack, so a long chain of parents cannot exhaust the call stack.
  // nodeObject[n] is the table index of tree node n (noIndex for the root).
  std::vector<uint32_t> nodeObject{noIndex};
  std::vector<uint32_t> childBegin{0}, childEnd{0};
  std::vector<uint32_t> pending{0};
  while (!pending.empty()) {
    uint32_t node = pending.back();
    pending.pop_back();
    const uint32_t index = node == 0 ? rootIndex : nodeObject[node];
    auto begin = static_cast<uint32_t>(nodeObject.size());
    if (index != noIndex) {
      for (uint32_t c = firstChild[index]; c < firstChild[index + 1]; ++c) {
        uint32_t child = children[c];
        // Without this check, a root whose stored object names one of its own descendants as
        // parent would be expanded for ever.
        if (placed[child]) continue;
        placed[child] = true;
        nodeObject.push_back(child);
      }
    }
    auto end = static_cast<uint32_t>(nodeObject.size());
    // The children of a node are appended together, so a begin and an end index describe them
    // fully.
    childBegin[node] = begin;
    childEnd[node] = end;
    childBegin.resize(end, 0);
    childEnd.resize(end, 0);
    // Pushed in reverse so that the earliest child is popped first.
    for (uint32_t child = end; child-- > begin;) pending.push_back(child);
  }

  ProcessTree tree;
  tree.nodes.reserve(nodeObject.size());
  tree.nodes.push_back(std::move(state.rootObject));
  // Starts at 1 because node 0 holds noIndex, which is no valid table position. Each object is
  // placed at most once, so none is moved twice.
  for (size_t n = 1; n < nodeObject.size(); ++n) tree.nodes.push_back(std::move(objects[nodeObject[n]]));
  tree.childBegin = std::move(childBegin);
  tree.childEnd = std::move(childEnd);
  return tree;
}

// The view given to emit refers to a buffer reused for the next node, so emit must copy text it
// wants to keep.
void printIndentedProcessTree(const ProcessTree& tree, const std::function<void(std::string_view)>& emit) {
  // Pre-order with an explicit stack. `flags` holds, for each depth of the current path,
  // whether that node has more than one child. The prefix of a node's children is one piece
  // per level: four blanks everywhere under a last child, otherwise "  │" where the ancestor
  // one depth above has several children and four blanks where it has one.
  struct Frame {
    uint32_t node;
    uint32_t depth;
    bool isLast;
    bool parentIsLast;
  };
  std::vector<Frame> pending{{0, 0, false, false}};
  std::vector<bool> flags;
  std::string line;
  while (!pending.empty()) {
    Frame frame = pending.back();
    pending.pop_back();
    line.clear();
    if (frame.depth > 0) {
      uint32_t parentDepth = frame.depth - 1;
      if (frame.parentIsLast) {
        line.append(4 * static_cast<size_t>(parentDepth), ' ');
      } else {
        // At depth 3 with flags true, false, this yields "  │" followed by four blanks.
        for (uint32_t level = 1; level <= parentDepth; ++level) line += flags[level - 1] ? "  │" : "    ";
      }
      line += frame.isLast ? "  └ " : "  ├ ";
    }
    const ProcessObject& object = tree.nodes[frame.node];
    line += object.procName;
    line += " (";
    line += object.timeStamp;
    line += " / ";
    line += object.processId;
    line += " / ";
    line += object.processGuid;
    line += " / ";
    line += object.parentProcessGuid;
    line += ")";
    emit(line);

    uint32_t begin = tree.childBegin[frame.node];
    uint32_t end = tree.childEnd[frame.node];
    // Cuts off entries left by a deeper branch, so the push below lands at index depth. Returning
    // from depth 3 to a node at depth 1 keeps flags[0] and sets flags[1] anew.
    flags.resize(frame.depth);
    flags.push_back(end - begin > 1);
    // With begin 4 and end 7 this pushes 6, 5, 4, so 4 is printed first and 6 is marked as the
    // last child.
    for (uint32_t child = end; child-- > begin;) {
      pending.push_back({child, frame.depth + 1, child == end - 1, frame.isLast});
    }
  }
}
