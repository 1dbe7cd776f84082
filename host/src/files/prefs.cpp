/*
 * Keeps each plug-in's world BaseContainer in a JSON file under the home's "prefs" folder. State
 * holds the shared flags: preferencesLoaded makes loading happen once, preferencesFile records
 * where to save, and preferencesCorrupt marks a file that failed to parse. The world-container
 * calls fetch the state through CurrentState, which loads on first use, and SetWorldPluginData
 * saves after every change. Loading parses into a local map that replaces worldContainers only on
 * success, while saving serializes the whole map and replaces the file in one rename.
 */
#include "files/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "document/json_values.h"
#include "files/file_util.h"
#include "host/prefs.h"

namespace fs = std::filesystem;

namespace headless {

namespace {

constexpr const char* kFileName = "world_containers.json";
constexpr const char* kFormat = "headless-host world containers";
constexpr int kVersion = 1;

void SayOnStderr(const std::string& line) { std::fprintf(stderr, "headless-host: %s\n", line.c_str()); }

std::string HomeOf(const State& state) {
  Host* host = Host::CurrentOrNull();
  // Only the current host's own state gets a home; any other state gets an empty string, so
  // nothing is loaded for it.
  return host && &host->state() == &state ? host->options().home : std::string();
}

// False with the reason when the text is no preferences file of ours.
bool ParsePreferences(const std::string& text, std::map<Int32, BaseContainer>& out, std::string& error) {
  // Every get(...) call gives a nonzero result on a type mismatch, and each such case throws; the
  // catch turns the throw into false and the reason.
  try {
    ParseJson(text, [&](JsonValue root) {
      JsonObject doc;
      std::string_view format;
      std::optional<JsonValue> field;
      if (root.get_object().get(doc) || !(field = FieldOf(doc, "format")) || field->get_string().get(format) ||
          format != kFormat)
        ThrowMalformed("not a world-container file");
      int64_t version = 0;
      if (!(field = FieldOf(doc, "version")) || field->get_int64().get(version) || version != kVersion)
        ThrowMalformed("unknown version");
      JsonArray list;
      if (!(field = FieldOf(doc, "containers")) || field->get_array().get(list)) ThrowMalformed("no container list");
      for (auto element : list) {
        JsonObject item;
        int64_t id = 0;
        if (Take(std::move(element), nullptr).get_object().get(item) || !(field = FieldOf(item, "plugin")) ||
            field->get_int64().get(id))
          ThrowMalformed("a container without its plug-in id");
        // Ids are checked against the Int32 range before narrowing; a repeated id overwrites the
        // earlier entry.
        if (id < INT32_MIN || id > INT32_MAX) ThrowMalformed("a plug-in id out of range");
        if (!(field = FieldOf(item, "container"))) ThrowMalformed("a container has no id");
        out[static_cast<Int32>(id)] = ReadContainer(*field);
      }
    });
    return true;
  } catch (const JsonMalformed& e) {
    error = e.what();
    return false;
  }
}

// std::map iterates in key order, so plug-in ids are always written in ascending order.
std::string ToText(const std::map<Int32, BaseContainer>& containers) {
  // Text that is not valid Unicode is written with replacement characters, never refused.
  JsonWriter out({.indentChar = '\t', .indentStep = 1, .replaceInvalidUtf8 = true});
  out.BeginObject();
  out.Key("format");
  out.String(kFormat);
  out.Key("version");
  out.Int(kVersion);
  out.Key("containers");
  out.BeginArray();
  for (const auto& [id, bc] : containers) {
    out.BeginObject();
    out.Key("plugin");
    out.Int(id);
    out.Key("container");
    WriteContainer(out, bc);
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
  return std::string(out.Text()) + "\n";
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // EINTR retries the call, while an error or a zero-byte write fails.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Either the whole new text is at `file` or the old file is untouched.
bool WriteAtomically(const fs::path& file, const std::string& text) {
  // The temporary file sits in the target's folder, so the rename stays on one file system;
  // mkstemp rewrites the X's in place, which needs the writable copy made below.
  std::string pattern = (file.parent_path() / (file.filename().string() + ".XXXXXX")).string();
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  // close can report a write error, so its result counts too, and the descriptor is closed even
  // after a failed write.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.data(), file.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.data());
    return false;
  }
  // Makes the rename itself durable.
  const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

State* CurrentState() {
  Host* host = Host::CurrentOrNull();
  if (!host) return nullptr;
  LoadPreferences(host->state());
  return &host->state();
}

}  // namespace

void LoadPreferences(State& state) {
  if (state.preferencesLoaded) return;
  // Set first so that a missing, unreadable or corrupt file is not read again.
  state.preferencesLoaded = true;
  const std::string home = HomeOf(state);
  if (home.empty()) return;
  const fs::path file = fs::path(home) / "prefs" / kFileName;
  // Recorded even when no file exists yet, so a later save knows where to create it.
  state.preferencesFile = file.string();
  std::error_code ec;
  if (!fs::exists(file, ec)) return;

  std::string text, error;
  std::map<Int32, BaseContainer> containers;
  if (!ReadWholeFile(file.string(), text)) error = "unreadable";
  else ParsePreferences(text, containers, error);
  if (!error.empty()) {
    state.preferencesCorrupt = true;
    SayOnStderr("the preferences file " + file.string() + " is corrupt (" + error +
                "); starting with empty world containers");
    return;
  }
  // Reached only after a clean parse; a failed parse leaves worldContainers as it was.
  state.worldContainers = std::move(containers);
}

bool SavePreferences(State& state) {
  if (!state.preferencesLoaded || state.preferencesFile.empty()) return true;
  const fs::path file = state.preferencesFile;
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  // Nothing to keep: no file is made, and a corrupt one is left for the person to see.
  if (state.worldContainers.empty() && (!exists || state.preferencesCorrupt)) return true;

  fs::create_directories(file.parent_path(), ec);
  // The corrupt file is moved aside rather than overwritten; if that fails nothing is written.
  if (state.preferencesCorrupt && exists) {
    const fs::path aside = file.string() + ".corrupt";
    if (::rename(file.c_str(), aside.c_str()) != 0) {
      SayOnStderr("cannot set the corrupt preferences file aside as " + aside.string() + "; not saving");
      return false;
    }
  }
  // Cleared before writing, so the flag is gone even if the write below fails.
  state.preferencesCorrupt = false;
  if (!WriteAtomically(file, ToText(state.worldContainers))) {
    SayOnStderr("cannot write the preferences file " + file.string());
    return false;
  }
  return true;
}

}  // namespace headless

// Pointers into a std::map stay valid while other ids are inserted, so the result survives later
// calls for other plug-ins.
BaseContainer* GetWorldPluginData(Int32 id) {
  headless::State* state = headless::CurrentState();
  if (!state) return nullptr;
  const auto it = state->worldContainers.find(id);
  return it == state->worldContainers.end() ? nullptr : &it->second;
}

Bool SetWorldPluginData(Int32 id, const BaseContainer& bc, Bool add) {
  headless::State* state = headless::CurrentState();
  if (!state) return false;
  const BaseContainer copy = bc;  // bc may be the stored container itself
  auto [it, inserted] = state->worldContainers.try_emplace(id);
  // Replaces the whole container unless add is set for an existing id; then each id in bc is set
  // on the stored one and other ids stay.
  if (!add || inserted) {
    it->second = copy;
  } else {
    for (Int i = 0; i < copy.GetCount(); ++i) it->second.SetData(copy.GetIndexId(i), *copy.GetIndexData(i));
  }
  // The save result is not passed on; the call returns true once the map is updated.
  headless::SavePreferences(*state);
  return true;
}
