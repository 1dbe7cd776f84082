// Editor views: one per document, made when the host prepares the document's editor.
#include "host/view.h"

#include "core/state.h"

using headless::Host;
using Kind = headless::TranscriptEntry::Kind;

namespace {
constexpr Int32 kBaseDrawType = 110305;
}

BaseDraw::BaseDraw() : BaseList2D(kBaseDrawType) { GetDataInstance()->SetInt32(BASEDRAW_VIEW_CAMERA_LOCK, 0); }

BaseObject* BaseDraw::GetSceneCamera() const { return dynamic_cast<BaseObject*>(HostResolveLink(camera_)); }

void BaseDraw::SetSceneCamera(BaseObject* camera, Bool) { camera_ = HostLinkIdOf(camera); }

// Views are found by the document's link, so a view never outlives its document's identity.
BaseDraw* BaseDocument::GetActiveBaseDraw() const {
  Host* host = Host::CurrentOrNull();
  const UInt64 id = HostLinkIdOf(this);
  if (!host || id == 0) return nullptr;
  for (auto& [doc, view] : host->state().views)
    if (doc == id) return view.get();
  return nullptr;
}

void PrepareEditorView(BaseDocument* doc) {
  Host* host = Host::CurrentOrNull();
  if (!host || !doc || doc->GetActiveBaseDraw()) return;
  const UInt64 id = HostLinkIdOf(doc);
  if (id == 0) return;
  auto& views = host->state().views;
  // Views of documents that are gone are dropped here.
  std::erase_if(views, [](const auto& entry) { return HostResolveLink(entry.first) == nullptr; });
  views.emplace_back(id, std::make_unique<BaseDraw>());
}

Bool DrawViews(DRAWFLAGS flags, BaseDraw* view) {
  Host* host = Host::CurrentOrNull();
  if (!host) return false;
  host->transcript().Add({Kind::Redraw, view ? "view" : "all views", static_cast<Int64>(flags)});
  return true;
}
