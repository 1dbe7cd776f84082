// Finding, loading, starting and ending modules.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/page_filler.h"
#include "core/state.h"
#include "files/prefs.h"
#include "host/c4d_main.h"

namespace headless {
namespace fs = std::filesystem;

namespace {

// Message ids sent through C4DMAIN_MESSAGE: the priority query during introduction, the resource
// load just before a module starts, and the broadcast to started modules after each start pass.
constexpr Int32 MSG_PRIORITY = 0;
constexpr Int32 MSG_LOAD_RESOURCES = 1;
constexpr Int32 MSG_BUILD_MENUS = 1001188;
// The priority of a module that does not answer the priority query: it starts with the
// ordinary plug-ins.
constexpr Int32 DEFAULT_PRIORITY = 10000;

// Every problem is printed to stderr; it is also collected only when the caller passed a list.
void Report(std::vector<std::string>* errors, const std::string& message) {
  std::fprintf(stderr, "headless-host: %s\n", message.c_str());
  if (errors) errors->push_back(message);
}

// A library found on disk but not yet opened; folder is the module's own sub-folder, or the
// plug-ins folder itself for a loose file.
struct Candidate {
  std::string name;
  fs::path library;
  fs::path folder;
};

// Each sub-folder holding "<folder name>.so", and loose *.so files, in name order.
std::vector<Candidate> FindLibraries(const fs::path& dir, std::error_code& ec) {
  std::vector<Candidate> found;
  // Only errors from the walk itself land in ec and end it, and the caller then discards
  // everything found; per-entry checks use a separate code, so an entry that cannot be examined is
  // just skipped.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    std::error_code ignored;
    if (it->is_directory(ignored)) {
      // For a folder "foo", only "foo/foo.so" counts; other libraries inside it are never opened.
      const fs::path library = p / (p.filename().string() + ".so");
      if (fs::is_regular_file(library, ignored)) found.push_back({p.filename().string(), library, p});
    } else if (p.extension() == ".so" && it->is_regular_file(ignored)) {
      found.push_back({p.stem().string(), p, dir});
    }
  }
  // Name order makes loading independent of the listing order and, after the stable priority sort,
  // orders modules of equal priority. A folder "a" and a loose "a.so" both give the name "a" and
  // both are kept.
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
  return found;
}

Module* FindModule(State& s, const std::string& name) {
  for (auto& m : s.modules)
    if (m->name == name) return m.get();
  return nullptr;
}

// Clearing entry makes any later CallModule on this module answer 0 instead of calling into a
// closed library; in-process modules have no handle and only lose their entry.
void Unload(Module& m) {
  if (m.handle) dlclose(m.handle);
  m.handle = nullptr;
  m.entry = nullptr;
}

// Version check, identity and priority; false when the module refuses this host.
bool Introduce(State& s, Module& m) {
  // The module receives the host version by pointer; a zero answer means refusal and nothing more
  // is asked.
  Int32 version = HOST_API_VERSION;
  if (CallModule(s, m, C4DMAIN_API_VERSION, &version) == 0) return false;
  const ModuleIdentity* identity = nullptr;
  // A zero answer or a null identity leaves identity and dependencies empty; null dependency names
  // are skipped.
  if (CallModule(s, m, C4DMAIN_IDENTITY, &identity) != 0 && identity) {
    if (identity->id) m.identity = identity->id;
    for (Int32 i = 0; i < identity->dependencyCount; ++i)
      if (identity->dependencies[i]) m.dependencies.emplace_back(identity->dependencies[i]);
  }
  Int32 id = MSG_PRIORITY, priority = DEFAULT_PRIORITY;
  // A zero answer resets the priority to the default even if the module wrote a value.
  if (CallModule(s, m, C4DMAIN_MESSAGE, &id, &priority) == 0) priority = DEFAULT_PRIORITY;
  m.priority = priority;
  // Marks the module so a later StartModules does not introduce it again.
  m.checked = true;
  return true;
}

}  // namespace

Int32 CallModule(State& s, Module& m, Int32 action, void* p1, void* p2) {
  // A module without an entry answers 0, which callers treat as failure or no answer.
  if (!m.entry) return 0;
  ModuleScope scope(s, &m);
  return m.entry(action, p1, p2, nullptr);
}

Bool SendPluginMessage(State& s, Int32 id, void* data) {
  Bool any = false;
  // Every started module is asked, without stopping at the first one that answers; the result is
  // true when at least one answered non-zero.
  for (size_t i = 0; i < s.modules.size(); ++i) {
    Module& m = *s.modules[i];
    if (m.started && CallModule(s, m, C4DMAIN_MESSAGE, &id, data) != 0) any = true;
  }
  return any;
}

// A library that will not open or lacks c4d_main is reported and skipped without failing; only an
// unreadable folder returns false, before anything starts. Otherwise the result is StartModules'.
bool Host::LoadModules(std::vector<std::string>* errors) {
  const fs::path dir = options_.pluginsDir;
  std::error_code ec;
  const std::vector<Candidate> candidates = FindLibraries(dir, ec);
  if (ec) {
    Report(errors, "cannot read the plug-ins folder " + dir.string() + ": " + ec.message());
    return false;
  }
  for (const Candidate& c : candidates) {
    // RTLD_NOW resolves every symbol at open, so unresolved ones fail here rather than at first
    // use; RTLD_LOCAL keeps this library's symbols from resolving later libraries.
    void* handle = dlopen(c.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      Report(errors, c.name + ": cannot load: " + (why ? why : c.library.string()) + "; skipped");
      continue;
    }
    auto entry = reinterpret_cast<ModuleEntry>(dlsym(handle, "c4d_main"));
    if (!entry) {
      Report(errors, c.name + ": " + c.library.string() + " has no c4d_main; skipped");
      dlclose(handle);
      continue;
    }
    auto m = std::make_unique<Module>();
    m->name = c.name;
    m->folder = c.folder.string();
    m->handle = handle;
    m->entry = entry;
    state_->modules.push_back(std::move(m));
  }
  return StartModules(errors);
}

// The module has no handle; it is introduced and started by the next StartModules.
void Host::AddInProcessModule(std::string name, std::string folder, ModuleEntry entry) {
  auto m = std::make_unique<Module>();
  m->name = std::move(name);
  m->folder = std::move(folder);
  m->entry = entry;
  state_->modules.push_back(std::move(m));
}

// Can run repeatedly: the checked and startTried flags let each module be introduced and started
// at most once, so later calls only handle newcomers, while the final message still reaches every
// started module.
bool Host::StartModules(std::vector<std::string>* errors) {
  State& s = *state_;
  auto& modules = s.modules;
  // i advances only past kept modules, since erasing moves the next module into slot i.
  for (size_t i = 0; i < modules.size();) {
    Module& m = *modules[i];
    if (m.checked || Introduce(s, m)) {
      ++i;
      continue;
    }
    Report(errors, m.name + ": refuses the host's API version " + std::to_string(HOST_API_VERSION) + "; skipped");
    Unload(m);
    modules.erase(modules.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Lower priority starts first; e.g. a, b, c with priorities 10000, 5, 10000 start as b, a, c.
  std::stable_sort(modules.begin(), modules.end(),
                   [](const auto& a, const auto& b) { return a->priority < b->priority; });

  bool allStarted = true;
  for (size_t i = 0; i < modules.size(); ++i) {
    Module& m = *modules[i];
    if (m.startTried) continue;
    // Registration loads strings, so resources come first; a module without them still
    // starts and reports its own failed registrations.
    Int32 id = MSG_LOAD_RESOURCES;
    if (CallModule(s, m, C4DMAIN_MESSAGE, &id) == 0) Report(errors, m.name + ": its resources did not load");
    // Set before starting, so a failed start is never retried and Shutdown still sends it the end
    // call.
    m.startTried = true;
    m.started = CallModule(s, m, C4DMAIN_START) != 0;
    if (!m.started) {
      Report(errors, m.name + ": PluginStart failed");
      allStarted = false;
    }
  }
  // Sent even when some modules failed to start.
  SendPluginMessage(s, MSG_BUILD_MENUS, nullptr);
  return allStarted;
}

std::vector<ModuleInfo> Host::Modules() const {
  std::vector<ModuleInfo> out;
  for (const auto& m : state_->modules)
    out.push_back({m->name, m->folder, m->identity, m->dependencies, m->priority, m->started});
  return out;
}

// An unknown name answers 0, like a module that ignores the message; the module need not have
// started.
Int32 Host::MessageModuleForTesting(const std::string& module, Int32 id, void* data) {
  Module* m = FindModule(*state_, module);
  return m ? CallModule(*state_, *m, C4DMAIN_MESSAGE, &id, data) : 0;
}

bool Host::SetCallingModuleForTesting(const std::string& module) {
  // An empty name clears the calling module; an unknown name returns false and leaves it
  // unchanged.
  Module* m = module.empty() ? nullptr : FindModule(*state_, module);
  if (!module.empty() && !m) return false;
  state_->callingModule = m;
  return true;
}

void Host::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  // No helper outlives the host, whatever a module left running.
  StopFaultIn();
  State& s = *state_;
  // Ends modules in reverse start order, including those whose start failed.
  for (auto it = s.modules.rbegin(); it != s.modules.rend(); ++it)
    if ((*it)->startTried) CallModule(s, **it, C4DMAIN_END);

  // Registered plug-in objects and scene elements run module code when freed, so they go
  // before the libraries do.
  FreeScene(s);
  // Out of memory the preferences stay as they were on disk; the host still ends cleanly.
  CatchOutOfMemory(false, [&] { return SavePreferences(s); });

  // Cleared before unloading so no pointer to a freed module remains in the state.
  s.callingModule = nullptr;
  for (auto& m : s.modules) Unload(*m);
  s.modules.clear();
}

}  // namespace headless
