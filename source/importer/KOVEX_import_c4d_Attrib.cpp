/*
 * Builds the imported scene inside options->targetDocument. It creates objects and nulls under
 * parents and keeps the children index in step so that later lookups and name-ordered inserts find
 * them. It assigns objects to layers by name through a cache of link ids, chooses the material
 * engine and texture folder, and writes embedded textures to disk. NoteMade records each added
 * element by link id, so that RemoveMadeElements or RecordUndoForMadeElements can act on them
 * later. Most methods use options and loader directly, so both must be set.
 */
#include "KOVEX_import_c4d_Attrib.h"

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Melange.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Results.h"
#include "KOVEX_import_c4d_Tags.h"
#include "Zenkit_Console.h"
#include "Zenkit_String.h"
#include "Zenkit_Util.h"
#include "c4d_symbols.h"
#include "host/file.h"
#include "host/material.h"
#include "host/memory.h"
#include "host/plugin.h"
#include "host/resource.h"
#include "host/ui.h"

namespace {

constexpr Int32 LAYER_LIST_CHANGED = MSG_UPDATE;

// Prints the text between two lines of 55 dashes.
void PrintFramed(const char* text) {
  const String line(std::string(55, '-'));
  ConsolePrintString(line);
  ConsolePrintString(String(text));
  ConsolePrintString(line);
}


}  // namespace

// The grass plugin is looked up once here. melange is created with HostNew, and the destructor
// deletes it with HostDelete.
cAttrib::cAttrib(cLoader* loader, cParameters* options) : loader(loader), options(options) {
  grassTagAvailable = FindPlugin(ID_TAG_GRASS, PLUGINTYPE::TAG) != nullptr;
  melange = HostNew<cMelange>(loader, options);
  if (loader) shaderMaterialLinks.Attach(&loader->allowance);
}

cAttrib::~cAttrib() { HostDelete(melange); }

// Null when no options were given. CreateObject and AssignLayer check for this before touching the
// document.
BaseDocument* cAttrib::Document() const { return options ? options->targetDocument : nullptr; }

// ---- Nulls and objects by name ------------------------------------------------------------

BaseObject* cAttrib::CreateObject(const String& name, BaseObject* parent, Int32 type, Bool inNameOrder) {
  if (!Document()) return nullptr;
  BaseObject* op = BaseObject::Alloc(type);
  if (!op) return nullptr;
  op->SetName(name);
  if (inNameOrder)
    InsertInNameOrder(op, parent);
  else
    InsertFirst(op, parent);
  return op;
}

void cAttrib::InsertInNameOrder(BaseObject* op, BaseObject* parent) {
  // The predecessor is whatever children.FindLast returns for the parent, name and type. Without a
  // parent, the object is inserted with no predecessor. children.Inserted keeps the index in step
  // with the document.
  BaseObject* pred = parent ? children.FindLast(parent, op->GetName(), op->GetType()) : nullptr;
  Document()->InsertObject(op, parent, pred, false);
  children.Inserted(parent, op);
  EventAdd();
}

void cAttrib::InsertFirst(BaseObject* op, BaseObject* parent) {
  Document()->InsertObject(op, parent, nullptr, false);
  children.Inserted(parent, op);
  EventAdd();
}

String cAttrib::TargetName(const String& name) const {
  // Joins the name, options->nameSeparator and the localised target suffix from the resource
  // strings.
  return name + options->nameSeparator + GeLoadString(IDS_SUFFIX_TARGET);
}

BaseObject* cAttrib::FindChildNull(BaseObject* parent, const String& name) const {
  return parent ? children.FindFirst(parent, name, Onull) : nullptr;
}

BaseObject* cAttrib::FindOrCreateNull(const String& name, BaseObject* parent) {
  // The instance pass shares one null per name; elsewhere each call stands for a null of its
  // own, in the order of the file.
  if (options->instancePass)
    if (BaseObject* found = FindChildNull(parent, name)) return found;
  BaseObject* op = CreateObject(name, parent, Onull, !options->instancePass);
  if (!op || !op->MakeTag(ID_TAG_NEWNULL)) return nullptr;
  return op;
}

BaseObject* cAttrib::ReuseOrCreateNull(const String& name, BaseObject* parent) {
  // Reuses a matching null in every pass. A new null is inserted first under its parent and tagged
  // ID_TAG_NEWNULL, while a reused one gets no new tag.
  if (BaseObject* found = FindChildNull(parent, name)) return found;
  BaseObject* op = CreateObject(name, parent, Onull, false);
  if (!op || !op->MakeTag(ID_TAG_NEWNULL)) return nullptr;
  return op;
}

BaseObject* cAttrib::CreateFirst(const String& name, BaseObject* parent, Int32 type, Bool markNew) {
  BaseObject* op = CreateObject(name, parent, type, false);
  if (!op) return nullptr;
  // Without markNew the object gets no ID_TAG_NEWNULL tag.
  if (markNew && !op->MakeTag(ID_TAG_NEWNULL)) return nullptr;
  return op;
}

BaseObject* cAttrib::CreateNullAt(const String& name, BaseObject* parent, const Vector& position) {
  BaseObject* op = CreateObject(name, parent, Onull, false);
  // With moveToOrigin the position is shifted by loader->origin, so imported geometry sits around
  // the document origin.
  if (op) op->SetRelPos(options->moveToOrigin ? position - loader->origin : position);
  return op;
}

// ---- What this import added to the document --------------------------------------------

void cAttrib::NoteMade(BaseList2D* element) {
  // Undo is added now only when UndoWhileBuilding holds. Otherwise RecordUndoForMadeElements can
  // add it afterwards from the same list of link ids.
  if (options->UndoWhileBuilding()) AddUndoNew(Document(), element);
  made.Append(HostLinkIdOf(element));
}

void cAttrib::RemoveMadeElements() {
  // Walks newest first. Only materials and layers are freed, and a layer is taken out of its list
  // before being freed. The list is emptied afterwards either way.
  for (Int i = made.GetCount() - 1; i >= 0; --i) {
    BaseList2D* element = HostResolveLink(made[i]);
    if (auto* material = dynamic_cast<BaseMaterial*>(element)) {
      BaseMaterial::Free(material);
    } else if (auto* layer = dynamic_cast<LayerObject*>(element)) {
      layer->Remove();
      LayerObject::Free(layer);
    }
  }
  made.Flush();
}

void cAttrib::RecordUndoForMadeElements() {
  for (const UInt64 id : made)
    if (BaseList2D* element = HostResolveLink(id)) AddUndoNew(Document(), element);
}

// ---- Layers -------------------------------------------------------------------------------

Int32 cAttrib::AssignLayer(BaseObject* op, String name) {
  // A missing layer is created at the layer root, announced to the root and the event system,
  // recorded with NoteMade and cached by name. A null op only ensures that the layer exists.
  BaseDocument* doc = Document();
  GeListHead* root = doc ? doc->GetLayerObjectRoot() : nullptr;
  if (!root) return RESULT_ERR_LAYER_LIST;
  LayerObject* layer = FindLayer(root, name);
  if (!layer) {
    layer = LayerObject::Alloc();
    if (!layer) return RESULT_ERR_LAYER;
    layer->SetName(name);
    root->Insert(layer, nullptr, nullptr);
    root->Message(LAYER_LIST_CHANGED);
    EventAdd();
    NoteMade(layer);
    Bool inserted = false;
    if (auto* node = layerLinks.InsertOrFind(name, inserted)) node->value = HostLinkIdOf(layer);
  }
  if (op) op->SetLayerObject(layer);
  return RESULT_OK;
}

LayerObject* cAttrib::FindLayer(GeListHead* root, const String& name) {
  // A cached link is trusted only if it still resolves to a LayerObject in this root, at top level
  // and with the same name, so renamed or moved layers fall through. The fallback scans top-level
  // layers only, and a hit refreshes the cache.
  if (const auto* node = layerLinks.Find(name)) {
    auto* layer = dynamic_cast<LayerObject*>(HostResolveLink(node->value));
    if (layer && layer->GetListHead() == root && !layer->GetUp() && layer->GetName() == name) return layer;
  }
  LayerObject* layer = static_cast<LayerObject*>(root->GetFirst());
  for (; layer; layer = layer->GetNext())
    if (layer->GetName() == name) break;
  Bool inserted = false;
  if (layer) {
    if (auto* node = layerLinks.InsertOrFind(name, inserted)) node->value = HostLinkIdOf(layer);
  }
  return layer;
}

// ---- Texture path and material engine -----------------------------------------------------

Int32 cAttrib::SetupTexturePath() {
  // The texture base is the document's own path when it has one, and otherwise the folder of the
  // imported file. An empty textureFolder, or the bare name "tex", becomes <base>/tex.
  BaseDocument* doc = Document();
  const Filename documentPath = doc ? doc->GetDocumentPath() : Filename();
  if (!documentPath.IsPopulated()) {
    ConsolePrintString(String("Not found previous texture path"));
    textureBase = options->fileName.GetDirectory();
  } else {
    documentHasPath = true;
    textureBase = documentPath;
  }

  const String folderText = options->textureFolder.GetString();
  if (folderText.IsEmpty() || folderText == String("tex")) options->textureFolder = textureBase + "tex";

  // From FILE_VERSION_220 on, the C4D engine replaces the internal one only when every shader is a
  // C4D shader and melange both writes and loads its material files. If no condition matches,
  // materialEngine keeps its earlier value.
  if (loader->version >= FILE_VERSION_220) {
    if (loader->materialMode > 1 && loader->internalShaderCount == loader->shaderCount)
      materialEngine = MATERIAL_ENGINE_INTERNAL;
    if (loader->materialMode == 3 && loader->c4dShaderCount == loader->shaderCount && melange &&
        melange->CreateMaterialFiles() && melange->LoadMaterials())
      materialEngine = MATERIAL_ENGINE_C4D;
  } else if (loader->internalShaderCount == loader->shaderCount) {
    materialEngine = MATERIAL_ENGINE_INTERNAL;
  }

  if (materialEngine == MATERIAL_ENGINE_INTERNAL) PrintFramed("Internal Engine Material Mode!");
  if (materialEngine == MATERIAL_ENGINE_C4D) PrintFramed("C4D Engine Material Mode!");
  ConsolePrintString(String("Project texture path:") + options->textureFolder.GetString());
  return RESULT_OK;
}

Bool cAttrib::EnsureTextureFolder() {
  // The outcome is cached only on success. If the configured folder cannot be found or created, it
  // switches once to <base>/tex. If that also fails, a later call tries again with the new folder.
  if (textureFolderChecked) return textureFolderReady;
  if (GeFExist(options->textureFolder, true) || GeFCreateDirRec(options->textureFolder)) {
    textureFolderChecked = textureFolderReady = true;
    return true;
  }
  options->textureFolder = textureBase + "tex";
  ConsolePrintString(String("Texture Location Changed:") + options->textureFolder.GetString());
  if (!GeFCreateDirRec(options->textureFolder)) return false;
  textureFolderChecked = textureFolderReady = true;
  return true;
}

Bool cAttrib::ExtractEmbeddedTexture(const String& name, Filename& file) {
  if (!loader->textures || !loader->textureData) return false;
  const String wanted = name.ToUpper();
  Int32 found = -1;
  // A match on the file name takes precedence over any base-name match, and both comparisons
  // ignore case through ToUpper.
  for (Int32 i = 0; i < loader->textureCount && found < 0; ++i)
    if (loader->textures[i].file.ToUpper() == wanted) found = i;
  for (Int32 i = 0; i < loader->textureCount && found < 0; ++i)
    if (loader->textures[i].baseName.ToUpper() == wanted) found = i;
  if (found < 0) return false;

  const TextureRecord& record = loader->textures[found];
  const String safeName = StrFileComponent(record.file);
  if (safeName.IsEmpty()) return false;
  file = Filename(safeName);
  // file is set before any file work, so it holds the component name even when the function later
  // returns false.
  const Filename fullPath = options->textureFolder + file;

  BaseFile* bf = BaseFile::Alloc();
  if (!bf) return false;
  Bool ok = false;
  if (fullPath.IsPopulated() && FileOpenRead(bf, fullPath)) {
    ok = true;  // an existing file is kept as it is
  } else if (EnsureTextureFolder()) {
    const Filename target = options->textureFolder + file;
    const UChar* data = loader->textureData[found];
    // A record with dataSize 0 produces an empty file. The result of Close is folded in, so a
    // failed close reports failure.
    ok = FileOpenWrite(bf, target) && (record.dataSize == 0 || (data && bf->WriteBytes(data, record.dataSize)));
    ok = bf->Close() && ok;
  }
  BaseFile::Free(bf);
  return ok;
}

// ---- Marker tags and visibility -----------------------------------------------------------

Int32 cAttrib::AddTargetTag(BaseObject* op, BaseObject* target) {
  // op must not be null. The tag links to target through ID_TARGET_TAG_LINK.
  BaseTag* tag = op->MakeTag(Ttargetexpression);
  if (!tag) return RESULT_ERR_TARGET_TAG;
  tag->GetDataInstance()->SetLink(ID_TARGET_TAG_LINK, target);
  return RESULT_OK;
}

Int32 cAttrib::AddSortTag(BaseObject* op, Bool value) {
  // An object that already has a sort tag keeps it untouched. A failed MakeTag still returns
  // RESULT_OK.
  if (!op || op->GetTag(ID_TAG_SORT)) return RESULT_OK;
  if (BaseTag* tag = op->MakeTag(ID_TAG_SORT)) tag->GetDataInstance()->SetBool(NOSORT_CHILDREN, value);
  return RESULT_OK;
}

Int32 cAttrib::AddNoUpdateTag(BaseObject* op) {
  if (op && !op->GetTag(ID_TAG_UPDATE)) op->MakeTag(ID_TAG_UPDATE);
  return RESULT_OK;
}

void cAttrib::HideObject(BaseObject* op, Bool editor, Bool render) {
  if (!op) return;
  // Each mode is written only when it is not already OFF.
  if (editor && op->GetEditorMode() != MODE::OFF) op->SetEditorMode(MODE::OFF);
  if (render && op->GetRenderMode() != MODE::OFF) op->SetRenderMode(MODE::OFF);
}
