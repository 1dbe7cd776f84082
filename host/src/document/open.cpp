// The host's own file opening through the registered scene loaders.
#include "host/open.h"

#include <fstream>
#include <new>

#include "core/state.h"
#include "host/memory.h"
#include "host/polygon.h"
#include "host/thread.h"

namespace headless {
namespace {

// Number of leading bytes offered to each loader's Identify. A shorter file gives a smaller
// probeSize, and the rest of the buffer stays zero.
constexpr Int32 kProbeBytes = 1024;

// Gives a readable name for the five object types the tree text knows. Any other type returns
// nullptr, so the caller prints the type number instead.
const char* TypeName(Int32 type) {
  switch (type) {
    case Onull: return "Null";
    case Opolygon: return "Polygon";
    case Olight: return "Light";
    case Ocamera: return "Camera";
    case Oinstance: return "Instance";
    default: return nullptr;
  }
}

// Walks the sibling chain from op and writes one line per object, indented two spaces per depth.
// Each object's children are written right after it, so the result is a depth-first listing.
// Example: a Null "a" with one Polygon child "b" of 8 points and 6 polygons gives `Null "a"` and
// then `  Polygon "b" points 8 polygons 6`. Tag type numbers, separated by spaces, follow the word
// "tags".
void TreeLines(const BaseObject* op, int depth, std::string& out) {
  for (; op; op = op->GetNext()) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    const char* type = TypeName(op->GetType());
    out += type ? type : std::to_string(op->GetType());
    out += " \"" + op->GetName().ToUtf8() + "\"";
    std::string tags;
    for (const BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) {
      if (!tags.empty()) tags += ' ';
      tags += std::to_string(tag->GetType());
    }
    if (!tags.empty()) out += " tags " + tags;
    if (const auto* poly = dynamic_cast<const PolygonObject*>(op))
      out += " points " + std::to_string(poly->GetPointCount()) + " polygons " + std::to_string(poly->GetPolygonCount());
    out += "\n";
    TreeLines(op->GetDown(), depth + 1, out);
  }
}

}  // namespace

namespace {

// Takes the first registered scene loader whose Identify accepts the probe and loads the file into
// a fresh document. With merge, the new document's top-level objects move into the active
// document. Otherwise the new document becomes the active one. doc holds the new document only
// while this function alone owns it, so the caller can free it if an allocation throws.
OpenOutcome Open(Host& host, const std::string& path, bool merge, BaseDocument*& doc) {
  State& s = host.state();
  OpenOutcome outcome;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    outcome.result = OpenResult::NoSuchFile;
    outcome.message = "cannot open " + path;
    return outcome;
  }
  UChar probe[kProbeBytes] = {};
  in.read(reinterpret_cast<char*>(probe), kProbeBytes);
  const Int32 probeSize = static_cast<Int32>(in.gcount());
  const Filename name{String(path)};

  // A loader that ran out of memory deciding answers no; that is no refusal of the file.
  const Int64 failedBefore = HostOutOfMemoryCount();
  PluginRecord* chosen = nullptr;
  for (size_t i = 0; i < s.plugins.size() && !chosen; ++i) {
    PluginRecord* record = s.plugins[i].get();
    if (record->GetPluginType() != PLUGINTYPE::SCENELOADER || !record->loaderNode) continue;
    auto* loader = static_cast<SceneLoaderData*>(record->GetPluginStructure());
    // The loader runs inside a ModuleScope for its record's module, as the Load call below does.
    ModuleScope scope(s, record->module);
    if (loader->Identify(record->loaderNode.get(), name, probe, probeSize)) chosen = record;
  }
  // This is raised as bad_alloc so that OpenSceneFile reports "out of memory" rather than "no
  // scene loader accepts".
  if (!chosen && HostOutOfMemoryCount() != failedBefore) throw std::bad_alloc();
  if (!chosen) {
    outcome.message = "no scene loader accepts " + path;
    return outcome;
  }
  outcome.loaderId = chosen->GetID();

  doc = BaseDocument::Alloc();
  if (!doc) {
    outcome.result = OpenResult::LoadFailed;
    outcome.message = "out of memory";
    return outcome;
  }
  SCENEFILTER flags = SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS | SCENEFILTER::DIALOGSALLOWED |
                      SCENEFILTER::PROGRESSALLOWED;
  if (merge) flags = flags | SCENEFILTER::MERGESCENE;
  String error;
  FILEERROR result;
  {
    auto* loader = static_cast<SceneLoaderData*>(chosen->GetPluginStructure());
    ModuleScope scope(s, chosen->module);
    result = loader->Load(chosen->loaderNode.get(), name, doc, flags, &error, nullptr);
  }
  if (result != FILEERROR::NONE) {
    KillDocument(doc);
    doc = nullptr;
    outcome.result = OpenResult::LoadFailed;
    outcome.fileError = static_cast<Int32>(result);
    if (result == FILEERROR::OUTOFMEMORY)
      outcome.message = "out of memory";
    else
      outcome.message = "the scene loader failed with file error " + std::to_string(outcome.fileError) +
                        (error.IsEmpty() ? "" : ": " + error.ToUtf8());
    return outcome;
  }
  if (merge) {
    BaseDocument* active = GetActiveDocument();
    // Each pass moves doc's current first object to the end of the active document's top-level
    // list, which keeps file order. The loop stops once doc has no objects left, and the emptied
    // document is then freed.
    while (BaseObject* op = doc->GetFirstObject()) {
      op->InsertUnderLast(active->GetBranchHead(LISTSLOT::OBJECTS));
    }
    KillDocument(doc);
  } else {
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
  }
  doc = nullptr;  // the document list has it now
  // Jobs and events that arose during the load are handled before the caller sees the outcome.
  RunMainThreadJobs(s);
  DeliverEvents(s);
  outcome.result = OpenResult::Opened;
  return outcome;
}

}  // namespace

// Any bad_alloc thrown inside Open, including the one raised after a failed identification,
// becomes a LoadFailed outcome. doc is passed by reference and Open clears it once the document
// list owns the document, so the handler frees only a document that nothing else holds.
OpenOutcome OpenSceneFile(Host& host, const std::string& path, bool merge) {
  BaseDocument* doc = nullptr;  // the loader's document while nobody else has it
  try {
    return Open(host, path, merge, doc);
  } catch (const std::bad_alloc&) {
    if (doc) KillDocument(doc);
    OpenOutcome outcome;
    outcome.result = OpenResult::LoadFailed;
    outcome.message = "out of memory";  // short enough to need no allocation
    return outcome;
  }
}

// Returns an empty string for a null document or for one without objects.
std::string ObjectTreeText(const BaseDocument* doc) {
  std::string out;
  if (doc) TreeLines(doc->GetFirstObject(), 0, out);
  return out;
}

}  // namespace headless
