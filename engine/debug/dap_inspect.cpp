// The requests that look into a stopped scenario: the call stack, the scopes
// of integer variables, flags and strings, and changing one of them.
#include <charconv>
#include <filesystem>

#include "engine/core/sjis.h"
#include "engine/debug/dap_session.h"
#include "engine/engine.h"

namespace velka {

namespace {

// Variable references handed out by Scopes and accepted by Variables and SetVariable; each value
// also indexes kPrefix, which gives the name prefix shown for that scope's entries ("v[3]",
// "f[3]", "s[3]").
enum Scope { kInts = 1, kFlags = 2, kStrings = 3 };
constexpr const char* kPrefix[] = {"", "v", "f", "s"};

// The number of the label at or last before `offset`, -1 without one.
int LabelBefore(const std::vector<uint32_t>* labels, uint32_t offset) {
  // Without a label table for the script, no label is reported, and the frame keeps the bare
  // script name.
  if (!labels) return -1;
  // Picks the largest label offset not past `offset`; the table need not be sorted. For offsets
  // {0, 40, 20} and offset 30 the result is index 2. On equal offsets the first index is kept,
  // because only a strictly greater offset replaces it.
  int best = -1;
  for (size_t i = 0; i < labels->size(); ++i)
    if ((*labels)[i] <= offset && (best < 0 || (*labels)[i] > (*labels)[static_cast<size_t>(best)]))
      best = static_cast<int>(i);
  return best;
}

// "v[12]", "12" or "[12]" as index 12 (-1 when it is none of them).
int64_t IndexOf(std::string_view name) {
  // Only a trailing ']' triggers the bracket form; a bare "12" skips straight to parsing.
  if (!name.empty() && name.back() == ']') {
    name.remove_suffix(1);
    // When ']' has no matching '[', find yields npos and npos + 1 wraps to 0, so nothing is
    // removed: "v12]" becomes "v12", fails to parse and gives -1.
    name.remove_prefix(std::min(name.find('[') + 1, name.size()));
  }
  int64_t i = -1;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), i);
  // The whole remainder must be digits. A negative text such as "-3" comes back negative, which
  // callers reject with their `index < 0` tests.
  return ec == std::errc() && end == name.data() + name.size() ? i : -1;
}

}  // namespace

nlohmann::json DapSession::SourceOf(const std::string& script) const {
  const std::string name = breakpoints_.SourceOf(script);
  // A null result tells StackTrace to leave the frame without a "source".
  if (name.empty()) return nullptr;
  json source = {{"name", name}};
  // A path the client sent with setBreakpoints for this file name takes precedence over one built
  // from the launch's `sources` folder.
  for (const auto& [file, path] : sourcePaths_)
    if (file == name) source["path"] = path;
  if (!source.contains("path") && !sourceFolder_.empty())
    source["path"] = (std::filesystem::path(sourceFolder_) / name).string();
  return source;
}

void DapSession::StackTrace(const json& request) {
  const CScript& s = engine_->script;
  json frames = json::array();
  auto add = [&](const std::string& script, uint32_t offset) {
    const int line = breakpoints_.LineOf(script, offset);
    std::string name = script;
    // The label before the instruction, by its name when the map has one.
    if (const int label = LabelBefore(s.LabelTableOf(script), offset); label >= 0) {
      const std::string labelName = breakpoints_.LabelName(script, static_cast<uint32_t>(label));
      // Appended piece by piece (GCC 12 at -O3 misreads `"#" + std::string` as an overlapping copy).
      name += labelName.empty() ? " #" : " ";
      name += labelName.empty() ? std::to_string(label) : labelName;
    }
    if (line == 0) name += " offset " + std::to_string(offset);
    // Frame ids run from 1 in push order, so id 1 is always the stop point.
    json frame = {{"id", frames.size() + 1}, {"name", name}, {"line", line}, {"column", 0}};
    if (json source = SourceOf(script); !source.is_null()) frame["source"] = source;
    frames.push_back(frame);
  };
  // The innermost frame is where the scenario stopped; the call frames follow from the deepest
  // call (CallDepth() - 1) out to frame 0.
  add(stopScript_, stopOffset_);
  // A frame's offset is where it returns to: its line is the call's.
  for (int i = s.CallDepth() - 1; i >= 0; --i) {
    const CScript::Frame& f = s.frame(i);
    // For example, a call returning to offset 120 is looked up at 119, inside the calling
    // instruction. Offset 0 stays 0 rather than wrapping.
    add(f.script, f.offset > 0 ? f.offset - 1 : 0);
  }
  Respond(request, {{"stackFrames", frames}, {"totalFrames", frames.size()}});
}

void DapSession::Scopes(const json& request) {
  const CScript& s = engine_->script;
  // `indexedVariables` lets the client page through a scope with start and count instead of
  // fetching every entry.
  auto scope = [](const char* name, int ref, size_t count) {
    return json{
        {"name", name}, {"variablesReference", ref}, {"indexedVariables", count}, {"expensive", false}};
  };
  Respond(request, {{"scopes",
                     {scope("Integer variables", kInts, s.ints.count()),
                      scope("Flags", kFlags, s.flags.count()), scope("Strings", kStrings, s.strs.count())}}});
}

void DapSession::Variables(const json& request, const json& args) {
  const CScript& s = engine_->script;
  const int ref = args.value("variablesReference", 0);
  size_t total = ref == kInts      ? s.ints.count()
                 : ref == kFlags   ? s.flags.count()
                 : ref == kStrings ? s.strs.count()
                                   : 0;
  // The total is already 0 for an unknown reference, but the request is refused here before any
  // paging.
  if (ref < kInts || ref > kStrings) return Fail(request, "no such variables reference");
  // `start` is clamped to the scope's size, and `count` 0 means up to the end. With 100 entries,
  // start 90 and count 20 list entries 90 through 99.
  const size_t start = std::min<size_t>(args.value("start", size_t{0}), total);
  const size_t count = args.value("count", size_t{0});
  const size_t end = count == 0 ? total : std::min(total, start + count);
  json out = json::array();
  for (size_t i = start; i < end; ++i) {
    const auto index = static_cast<int64_t>(i);
    // Strings are converted from CP932 and shown as JSON string literals, with quotes and escapes;
    // integers and flags are shown as plain numbers.
    std::string value = ref == kInts    ? std::to_string(s.ints.Get(index))
                        : ref == kFlags ? (s.flags.Get(index) ? "1" : "0")
                                        : json(Cp932ToUtf8(s.strs.Get(index))).dump();
    out.push_back({{"name", std::string(kPrefix[ref]) + "[" + std::to_string(i) + "]"},
                   {"value", value},
                   {"variablesReference", 0}});
  }
  Respond(request, {{"variables", out}});
}

void DapSession::SetVariable(const json& request, const json& args) {
  CScript& s = engine_->script;
  const int ref = args.value("variablesReference", 0);
  // Accepts the names Variables produces ("v[12]") as well as a bare index.
  const int64_t index = IndexOf(args.value("name", ""));
  const std::string text = args.value("value", "");
  const size_t total = ref == kInts      ? s.ints.count()
                       : ref == kFlags   ? s.flags.count()
                       : ref == kStrings ? s.strs.count()
                                         : 0;
  // An unknown reference gives a total of 0, so it fails here like an index out of range.
  if (index < 0 || static_cast<size_t>(index) >= total) return Fail(request, "no such variable");
  if (ref == kStrings) {
    std::string value = text;
    // One pair of surrounding quotes is removed, so the quoted form that Variables shows can be
    // sent back unchanged.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    std::optional<std::string> cp932 = TryUtf8ToCp932(value);
    if (!cp932) return Fail(request, "the text has no Shift-JIS form");
    s.strs.Set(index, *cp932);
    // The reply echoes the unquoted UTF-8 text re-quoted as JSON, matching how Variables displays
    // strings.
    return Respond(request, {{"value", json(value).dump()}});
  }
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be one integer within 32 bits; a flag accepts only 0 or 1.
  if (ec != std::errc() || end != text.data() + text.size() || v < INT32_MIN || v > INT32_MAX ||
      (ref == kFlags && v != 0 && v != 1))
    return Fail(request, ref == kFlags ? "a flag is 0 or 1" : "expected a 32-bit integer");
  if (ref == kInts)
    s.ints.Set(index, static_cast<int32_t>(v));
  else
    s.flags.Assign(index, v != 0);
  Respond(request, {{"value", std::to_string(v)}});
}

}  // namespace velka
