/*
 * Creates the scene's materials and texture tags for imported shaders. Setup may switch
 * materialEngine to the internal or the C4D engine, depending on the file version, materialMode
 * and how many shaders of each kind the loader holds. GetShaderMaterial reuses a material already
 * in the document, found by a remembered link or by name, or builds and inserts one through made.
 * AssignMaterial then adds an optional grass tag and a texture tag whose projection is sized from
 * the internal or C4D shader record. Setup must run before any material is made, since
 * materialEngine steers each later step.
 */
#include "KOVEX_import_c4d_Materials.h"

#include <cmath>
#include <cstring>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_MadeElements.h"
#include "KOVEX_import_c4d_Melange.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Records.h"
#include "KOVEX_import_c4d_Results.h"
#include "KOVEX_import_c4d_TextureFolder.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_Util.h"
#include "host/container.h"
#include "host/material.h"
#include "host/memory.h"
#include "host/plugin.h"
#include "host/ui.h"

namespace {

// Material parameters (the meanings are the host's).
constexpr Int32 MAT_USE_COLOR = 1000;
constexpr Int32 MAT_USE_LUMINANCE = 1001;
constexpr Int32 MAT_USE_TRANSPARENCY_FLAG = 1002;
constexpr Int32 MAT_REFRACTION = 1005;
constexpr Int32 MAT_BUMP_STRENGTH = 1009;
constexpr Int32 MAT_ALPHA_SOFT = 1014;
constexpr Int32 MAT_REFLECTION_FALLOFF = 1016;
constexpr Int32 MAT_REFLECTION_VALUE = 1017;
constexpr Int32 MAT_COLOR_MODE = 1134;
constexpr Int32 MAT_USE_LUMINANCE_CHANNEL = 2002;
constexpr Int32 MAT_USE_TRANSPARENCY = 2003;
constexpr Int32 MAT_USE_REFLECTION = 2004;
constexpr Int32 MAT_USE_BUMP = 2007;
constexpr Int32 MAT_USE_ALPHA = 2008;
constexpr Int32 MAT_USE_SPECULAR = 2009;
constexpr Int32 MAT_USE_SPECULAR_COLOR = 2010;
constexpr Int32 MAT_LUMINANCE_COLOR = 2300;
constexpr Int32 MAT_LUMINANCE_BRIGHTNESS = 2301;
constexpr Int32 MAT_TRANSPARENCY_COLOR = 2400;
constexpr Int32 MAT_TRANSPARENCY_BRIGHTNESS = 2401;
constexpr Int32 MAT_REFLECTION_COLOR = 2500;
constexpr Int32 MAT_REFLECTION_BRIGHTNESS = 2501;
constexpr Int32 MAT_SPECULAR_COLOR = 3100;
constexpr Int32 FUSION_MODE = 1005;
constexpr Int32 FUSION_LINK = 1001;
constexpr Int32 GRASS_TAG_MATERIAL = 2000;

// A key's magnitude above this counts as on.
constexpr Float KEY_ON = 9.999999974752427e-7;
constexpr Float DEGREES_TO_RADIANS = 0.017453292519943295;

void SetSwitch(BaseMaterial* mat, Int32 id, Int32 value) { mat->SetParameter(DescID(id), GeData(value)); }

// Truncated toward zero; a value no Int32 can hold (NaN, out of range) gives 0.
Int32 TruncatedInt32(Float value) { return std::fabs(value) < 2147483648.0 ? static_cast<Int32>(value) : 0; }

// Compares at most PARAM_NAME_SIZE characters.
Bool SameName(const char* fullName, const char* key) { return std::strncmp(fullName, key, PARAM_NAME_SIZE) == 0; }

void PrintFramed(const char* text) {
  const String line(std::string(55, '-'));
  ConsolePrintString(line);
  ConsolePrintString(String(text));
  ConsolePrintString(line);
}

}  // namespace

cMaterials::cMaterials(cLoader* loader, cParameters* options, cImportRun* run, cTextureFolder* textures,
                       cMadeElements* made)
    : loader(loader), options(options), run(run), textures(textures), made(made) {
  // Checked once; without the grass plugin no grass tag is made.
  grassTagAvailable = FindPlugin(ID_TAG_GRASS, PLUGINTYPE::TAG) != nullptr;
  // melange may be null; each use here checks it.
  melange = HostNew<cMelange>(loader, options, run);
  // The link table's memory, once allocated, counts against the loader's allowance.
  if (loader) shaderMaterialLinks.Attach(&loader->allowance);
}

cMaterials::~cMaterials() { HostDelete(melange); }

BaseDocument* cMaterials::Document() const { return run ? run->targetDocument : nullptr; }

// ---- Texture folder and material engine ---------------------------------------------------

Int32 cMaterials::Setup() {
  textures->Locate();

  // From FILE_VERSION_220 on, materialMode above 1 with every shader internal picks the internal
  // engine, and mode 3 with every shader a C4D one and both melange steps succeeding overrides
  // that with the C4D engine.
  if (loader->version >= FILE_VERSION_220) {
    if (loader->materialMode > 1 && loader->internalShaderCount == loader->shaderCount)
      materialEngine = MATERIAL_ENGINE_INTERNAL;
    if (loader->materialMode == 3 && loader->c4dShaderCount == loader->shaderCount && melange &&
        melange->CreateMaterialFiles() && melange->LoadMaterials())
      materialEngine = MATERIAL_ENGINE_C4D;
    // The internal materials stand in for a library that is missing or fails, not for memory
    // that ran out while it worked.
    if (OutOfMemoryNoted()) return RESULT_ERR_NO_MEMORY;
  } else if (loader->internalShaderCount == loader->shaderCount) {
    // Older files use the internal engine whenever every shader has an internal record, whatever
    // the mode.
    materialEngine = MATERIAL_ENGINE_INTERNAL;
  }

  if (materialEngine == MATERIAL_ENGINE_INTERNAL) PrintFramed("Internal Engine Material Mode!");
  if (materialEngine == MATERIAL_ENGINE_C4D) PrintFramed("C4D Engine Material Mode!");
  ConsolePrintString(String("Project texture path:") + options->textureFolder.GetString());
  return RESULT_OK;
}

// ---- Materials in the document ------------------------------------------------------------

BaseMaterial* cMaterials::InsertMaterial(HostOwned<BaseMaterial> material) {
  // Not noted, it never goes into the document: it is freed here.
  if (!made->Note(material.get())) return nullptr;
  // made notes the material before it enters the document and learns of the insertion after;
  // release hands ownership to the document.
  Document()->InsertMaterial(material.get(), nullptr);
  BaseMaterial* inserted = material.release();
  made->Inserted(inserted);
  EventAdd();
  return inserted;
}

void cMaterials::FinishMaterial(BaseMaterial* material) const {
  material->Update(true, true);
  material->Message(MSG_UPDATE);
}

void cMaterials::InsertAfterFirstTag(BaseObject* op, BaseTag* tag) { op->InsertTag(tag, op->GetFirstTag()); }

BaseMaterial* cMaterials::FindShaderMaterial(Int32 shaderIndex, const String& name) {
  BaseDocument* doc = Document();
  // The remembered link counts only while it still resolves to a material in this document with
  // the shader's name; otherwise a name search decides.
  if (shaderMaterialLinks.Get()) {
    auto* known = dynamic_cast<BaseMaterial*>(HostResolveLink(shaderMaterialLinks[shaderIndex]));
    if (known && known->GetDocument() == doc && known->GetName() == name) return known;
  }
  return doc->SearchMaterial(name);
}

void cMaterials::RememberShaderMaterial(Int32 shaderIndex, BaseMaterial* material) {
  // Without room (or past the allowance) only the shortcut is lost.
  if (!shaderMaterialLinks.Get() && shaderMaterialLinks.Alloc(loader->shaderCount, true) != HoldResult::OK) return;
  // One link per shader of the loader, indexed by shaderIndex and allocated on first use.
  shaderMaterialLinks[shaderIndex] = HostLinkIdOf(material);
}

// ---- C4D shader keys ----------------------------------------------------------------------

namespace {

// A size key that is no finite number, or that its scale carries past the largest Real,
// counts as missing, as a damaged light parameter does.
Bool FiniteKey(Float value, const XmlParam& entry) {
  if (std::isfinite(value)) return true;
  ConsolePrintf("Warning: Value is not a finite number: '%s'", entry.fullName);
  return false;
}

Bool SetSizeKey(Float& field, Float value, const XmlParam& entry) {
  if (!FiniteKey(value, entry)) return false;
  field = value;
  return true;
}

}  // namespace

Bool cMaterials::ReadC4dShaderKeys(Int32 shaderIndex) {
  // Without C4D data for this index, no record is touched and the result is false.
  if (!loader->c4dShaders || !loader->c4dShaderBlocks || shaderIndex < 0 || shaderIndex >= loader->c4dShaderCount)
    return false;
  C4dShaderRecord& record = loader->c4dShaders[shaderIndex];
  const ParamBlock& block = loader->c4dShaderBlocks[shaderIndex];
  // grass and sizeComplete are reset on each read; the other fields keep any earlier value when
  // their key is missing.
  record.grass = false;
  record.sizeComplete = false;
  // Converts file lengths: effectiveScale / userScale, or 0 when userScale is 0, which makes every
  // size 0; effective 2.5 and user 0.5 give 5, so a horizontal size of 10 becomes 50.
  const Float lengthScale = options->userScale != 0.0 ? options->effectiveScale / options->userScale : 0.0;
  Int32 counted = 0;
  for (long i = 0; block.entries && i < block.entryCount; ++i) {
    const XmlParam& entry = block.entries[i];
    // Entries with no value type, or not parsed, are skipped.
    if (entry.valueType == 0 || !entry.valid) continue;
    // Only index-0 entries carry the keys; indexed entries are checked just for an embedded image
    // to extract.
    if (entry.index != 0) {
      if (entry.valueType == 2 && SameName(entry.fullName, "C4D_SHIMAGE_FILE")) {
        // The field may lack a terminator, so its length is capped at PARAM_TEXT_SIZE.
        const String file(std::string_view(entry.stringValue, strnlen(entry.stringValue, PARAM_TEXT_SIZE)));
        Filename extracted;
        if (!textures->ExtractEmbeddedTexture(file, extracted))
          ConsolePrintString(String("Warning: Extract texture failed: ") + file);
      }
      continue;
    }
    const Float value = entry.realValue;
    if (SameName(entry.fullName, "C4D_CHGRA_STATE")) {
      // The grass state counts only as a real value (type 1) and is not part of the size count.
      if (entry.valueType == 1) record.grass = std::fabs(value) > KEY_ON;
      continue;
    }
    if (SameName(entry.fullName, "C4D_VER_MAIN")) {
      record.verMain = TruncatedInt32(value);
    } else if (SameName(entry.fullName, "C4D_VER_SUB")) {
      record.verSub = TruncatedInt32(value);
    } else if (SameName(entry.fullName, "C4D_CHSIZE_HORSIZE")) {
      // A rejected value skips the counter, so it counts as missing.
      if (!SetSizeKey(record.horSize, value * lengthScale, entry)) continue;
    } else if (SameName(entry.fullName, "C4D_CHSIZE_VERSIZE")) {
      if (!SetSizeKey(record.verSize, value * lengthScale, entry)) continue;
    } else if (SameName(entry.fullName, "C4D_CHSIZE_DEPSIZE")) {
      if (!SetSizeKey(record.depSize, value * lengthScale, entry)) continue;
    } else if (SameName(entry.fullName, "C4D_CHSIZE_ANGLE")) {
      if (!SetSizeKey(record.sizeAngle, value * DEGREES_TO_RADIANS, entry)) continue;
    } else if (SameName(entry.fullName, "C4D_CHSIZE_KEEPPROP")) {
      if (!FiniteKey(value, entry)) continue;
      record.keepProportions = std::fabs(value) > KEY_ON;
    } else if (SameName(entry.fullName, "C4D_CHSIZE_RANDORIG")) {
      if (!FiniteKey(value, entry)) continue;
      record.randomOrigin = std::fabs(value) > KEY_ON;
    } else {
      // Unknown names are not counted.
      continue;
    }
    ++counted;
  }
  // There are eight counted keys, and a repeated key counts again; more than six means at most one
  // is missing, e.g. all but C4D_CHSIZE_ANGLE gives 7, complete.
  record.sizeComplete = counted > 6;
  return true;
}

// ---- Materials ----------------------------------------------------------------------------

BaseMaterial* cMaterials::GetShaderMaterial(Int32 shaderIndex) {
  BaseDocument* doc = Document();
  // Null without createMaterials, a document, shader records or a valid index.
  if (!options->createMaterials || !doc || !loader->shaders || shaderIndex < 0 || shaderIndex >= loader->shaderCount)
    return nullptr;
  const ShaderRecord& shader = loader->shaders[shaderIndex];
  // A grass material carries the shader's name too, so the shader's own material is
  // remembered rather than searched again by name.
  if (BaseMaterial* existing = FindShaderMaterial(shaderIndex, shader.name)) {
    RememberShaderMaterial(shaderIndex, existing);
    return existing;
  }

  BaseMaterial* material = nullptr;
  // A C4D block needs valid entries, not just a slot.
  const Bool hasBlock = loader->c4dShaders && loader->c4dShaderBlocks && shaderIndex < loader->c4dShaderCount &&
                        loader->c4dShaderBlocks[shaderIndex].validCount != 0;
  if (materialEngine == MATERIAL_ENGINE_C4D && hasBlock) {
    C4dShaderRecord& record = loader->c4dShaders[shaderIndex];
    // Starts false, so a failed lookup leaves this shader on internal sizing in CreateTextureTag.
    record.materialImported = false;
    ReadC4dShaderKeys(shaderIndex);
    // The C4D material is looked up by the shader index as text, e.g. "7".
    HostOwned<BaseMaterial> found(melange ? melange->FindMaterial(String::IntToString(shaderIndex)) : nullptr);
    if (!found && OutOfMemoryNoted()) return nullptr;  // no stand-in for want of memory
    if (found) {
      record.materialImported = true;
      found->SetName(shader.name);
      material = InsertMaterial(std::move(found));
      if (!material) return nullptr;
    } else {
      // Falls through to an internal material below.
      ConsolePrintString(String("Warning: Import C4D material failed, use internal material"));
    }
  }

  if (!material) {
    // A standard material coloured from the shader's three values.
    HostOwned<BaseMaterial> owned(BaseMaterial::Alloc(Mmaterial));
    if (!owned) return nullptr;
    owned->SetName(shader.name);
    material = InsertMaterial(std::move(owned));
    if (!material) return nullptr;
    BaseChannel* color = material->GetChannel(CHANNEL_COLOR);
    if (!color) return nullptr;
    BaseContainer data = color->GetData();
    data.SetVector(BASECHANNEL_COLOR_EX, Vector(shader.shaderValueA, shader.shaderValueB, shader.shaderValueC));
    color->SetData(data);
    SetSwitch(material, MAT_COLOR_MODE, 0);

    const Bool hasInternal = loader->internalShaders && shaderIndex < loader->internalShaderCount;
    // Texture and surface channels come only with a non-plain engine and an internal record for
    // this index.
    if (materialEngine != MATERIAL_ENGINE_PLAIN && hasInternal) {
      const InternalShaderRecord& internal = loader->internalShaders[shaderIndex];
      // A failing texture setup makes the whole call return null.
      if (internal.hasTexture && options->useTextures && !SetupTextureChannels(material, shaderIndex)) return nullptr;
      // The result is not checked; SetupSurfaceChannels only returns true.
      if (internal.hasSurface) SetupSurfaceChannels(material, shaderIndex);
    }
  }
  FinishMaterial(material);
  // Remembered so the next call for this shader finds the material by its link.
  RememberShaderMaterial(shaderIndex, material);
  return material;
}

Bool cMaterials::SetupTextureChannels(BaseMaterial* material, Int32 shaderIndex) {
  if (!loader->internalShaders || shaderIndex < 0 || shaderIndex >= loader->internalShaderCount) return false;
  const InternalShaderRecord& internal = loader->internalShaders[shaderIndex];
  ConsolePrintString(String("Material Use texture: ") + internal.textureFile);
  Filename file;
  // The texture must be extracted first; its name goes into the colour channel, with the texture
  // folder as the suggested folder.
  if (!textures->ExtractEmbeddedTexture(internal.textureFile, file)) return false;

  BaseChannel* color = material->GetChannel(CHANNEL_COLOR);
  if (!color) return false;
  BaseContainer data = color->GetData();
  data.SetString(BASECHANNEL_TEXTURE, file.GetString());
  data.SetFilename(BASECHANNEL_SUGGESTEDFOLDER, options->textureFolder);
  color->SetData(data);

  // Builds a bump: a fusion shader in mode 1 linking a bitmap shader of the same file.
  if (internal.textureFlagA) {
    if (!material->GetChannel(CHANNEL_BUMP)) return false;
    SetSwitch(material, MAT_USE_BUMP, 1);
    // Each shader is freed here until its owner's list holds it.
    HostOwned<BaseShader> fusion(BaseShader::Alloc(Xfusion));
    HostOwned<BaseShader> bitmap(BaseShader::Alloc(Xbitmap));
    if (!fusion || !bitmap) return false;
    bitmap->GetDataInstance()->SetFilename(BITMAPSHADER_FILENAME, options->textureFolder + file);
    fusion->SetParameter(DescID(FUSION_MODE), GeData(Int32(1)));
    fusion->GetDataInstance()->SetLink(FUSION_LINK, bitmap.get());
    fusion->InsertShader(bitmap.get());
    if (!bitmap->IsLinked()) return false;  // no list to hold it, for want of memory
    bitmap.release();
    EventAdd();
    material->GetDataInstance()->SetLink(MATERIAL_BUMP_SHADER, fusion.get());
    material->InsertShader(fusion.get());
    if (!fusion->IsLinked()) return false;
    fusion.release();
    // Sum of the three colour values at 8 to 10; above 0.5 the bump strength is negative, e.g. 0.3
    // + 0.2 + 0.1 = 0.6 gives -0.4.
    const Float specular = internal.surfaceValues[8] + internal.surfaceValues[9] + internal.surfaceValues[10];
    material->SetParameter(DescID(MAT_BUMP_STRENGTH), GeData(Float(specular > 0.5 ? -0.4 : 0.4)));
  }

  // The same file as alpha, switched on only when surfaceA exceeds KEY_ON, always soft.
  if (internal.textureFlagB) {
    BaseChannel* alpha = material->GetChannel(CHANNEL_ALPHA);
    if (!alpha) return false;
    SetSwitch(material, MAT_USE_ALPHA, internal.surfaceA > KEY_ON ? 1 : 0);
    BaseContainer alphaData = alpha->GetData();
    alphaData.SetString(BASECHANNEL_TEXTURE, file.GetString());
    alphaData.SetFilename(BASECHANNEL_SUGGESTEDFOLDER, options->textureFolder);
    alpha->SetData(alphaData);
    SetSwitch(material, MAT_ALPHA_SOFT, 1);
  }
  return true;
}

Bool cMaterials::SetupSurfaceChannels(BaseMaterial* material, Int32 shaderIndex) {
  // Missing internal data changes nothing and still counts as success.
  if (!loader->internalShaders || shaderIndex < 0 || shaderIndex >= loader->internalShaderCount) return true;
  const InternalShaderRecord& internal = loader->internalShaders[shaderIndex];
  const ShaderRecord& shader = loader->shaders[shaderIndex];
  const Float* v = internal.surfaceValues;
  const Float transparency = internal.surfaceA;
  const Float r = v[7];
  BaseContainer* data = material->GetDataInstance();

  if (v[4] > 0) SetSwitch(material, MAT_USE_TRANSPARENCY_FLAG, 1);
  if (v[5] > 0) SetSwitch(material, MAT_USE_COLOR, 1);
  if (v[6] > 0) SetSwitch(material, MAT_USE_LUMINANCE, 1);
  if (v[0] > 0) SetSwitch(material, MAT_USE_LUMINANCE_CHANNEL, 1);
  data->SetVector(MAT_LUMINANCE_COLOR, Vector(v[1], v[2], v[3]));
  data->SetFloat(MAT_LUMINANCE_BRIGHTNESS, v[0]);
  if (transparency > 0) {
    SetSwitch(material, MAT_USE_TRANSPARENCY, 1);
    data->SetFloat(MAT_REFRACTION, 1.45);
  }
  data->SetVector(MAT_TRANSPARENCY_COLOR, Vector(shader.shaderValueA, shader.shaderValueB, shader.shaderValueC));
  data->SetFloat(MAT_TRANSPARENCY_BRIGHTNESS, transparency);
  // Needs r and v[6] positive, and r at least v[6] or above 0.5: r 0.3 with v[6] 0.4 stays off, r
  // 0.6 with v[6] 0.9 turns on.
  const Bool reflection = r > 0 && v[6] > 0 && (r >= v[6] || r > 0.5);
  if (reflection) SetSwitch(material, MAT_USE_REFLECTION, 1);
  // Brightness is a third of r; the falloff is 1 - tan(r), so r 0.5 gives about 0.45.
  data->SetFloat(MAT_REFLECTION_BRIGHTNESS, r / 3.0);
  data->SetVector(MAT_REFLECTION_COLOR, Vector(v[8], v[9], v[10]));
  SetSwitch(material, MAT_USE_SPECULAR, 1);
  data->SetFloat(MAT_REFLECTION_FALLOFF, 1.0 - std::tan(r));
  data->SetFloat(MAT_REFLECTION_VALUE, r);
  // Specular colour is switched on exactly when reflection is not.
  if (!reflection) SetSwitch(material, MAT_USE_SPECULAR_COLOR, 1);
  data->SetVector(MAT_SPECULAR_COLOR, Vector(v[8], v[9], v[10]));
  return true;
}

Int32 cMaterials::AssignMaterial(BaseObject* op, Int32 shaderIndex) {
  if (!op) return RESULT_ERR_MATERIAL;
  // An object that already has a texture tag keeps it; no material is made or assigned.
  if (op->GetTag(Ttexture)) return RESULT_OK;
  BaseMaterial* material = GetShaderMaterial(shaderIndex);
  if (!material) return RESULT_ERR_MATERIAL;

  const Bool hasBlock = loader->c4dShaders && loader->c4dShaderBlocks && shaderIndex < loader->c4dShaderCount &&
                        loader->c4dShaderBlocks[shaderIndex].validCount != 0;
  // A grass tag only for a C4D-engine shader whose block set the grass state, and only when the
  // grass plugin exists.
  if (materialEngine == MATERIAL_ENGINE_C4D && hasBlock && loader->c4dShaders[shaderIndex].grass &&
      grassTagAvailable && melange) {
    // The grass variant is named after the index plus "_grass", e.g. "7_grass"; when none is
    // found, the texture tag still follows.
    if (HostOwned<BaseMaterial> found(melange->FindMaterial(String::IntToString(shaderIndex) + String("_grass")));
        found) {
      found->SetName(loader->shaders[shaderIndex].name);
      BaseMaterial* grass = InsertMaterial(std::move(found));
      // A failed insert is reported as out of memory.
      if (!grass) return RESULT_ERR_NO_MEMORY;
      FinishMaterial(grass);
      HostOwned<BaseTag> tag(BaseTag::Alloc(ID_TAG_GRASS));  // until the object has it
      if (!tag) return RESULT_ERR_GRASS_TAG;
      tag->GetDataInstance()->SetLink(GRASS_TAG_MATERIAL, grass);
      InsertAfterFirstTag(op, tag.release());
      EventAdd();
    }
  }
  return CreateTextureTag(op, shaderIndex, material);
}

Int32 cMaterials::CreateTextureTag(BaseObject* op, Int32 shaderIndex, BaseMaterial* material) {
  HostOwned<TextureTag> tag(TextureTag::Alloc());  // until the object has it
  if (!tag) return RESULT_ERR_TEXTURE_TAG;
  // Without createMaterials the tag gets no material and no sizing, only the projection.
  if (options->createMaterials) {
    tag->SetMaterial(material);
    const Bool hasC4d = loader->c4dShaders && shaderIndex >= 0 && shaderIndex < loader->c4dShaderCount;
    const Bool imported = hasC4d && loader->c4dShaders[shaderIndex].materialImported;
    // The internal engine sizes from internal records; the C4D engine does so only when its
    // material was not imported, and uses the C4D sizes when it was imported and its keys are
    // complete.
    Bool internalSizing = materialEngine == MATERIAL_ENGINE_INTERNAL;
    Bool c4dSizing = false;
    if (materialEngine == MATERIAL_ENGINE_C4D) {
      internalSizing = !imported;
      c4dSizing = imported && loader->c4dShaders[shaderIndex].sizeComplete;
    }
    const Bool hasInternal = loader->internalShaders && shaderIndex >= 0 && shaderIndex < loader->internalShaderCount;
    if (internalSizing && hasInternal && loader->internalShaders[shaderIndex].hasTexture) {
      const InternalShaderRecord& internal = loader->internalShaders[shaderIndex];
      // Mirroring flips the sign of the lengths and of the scale divisors.
      const Float mx = internal.mirrorX ? -1.0 : 1.0;
      const Float my = internal.mirrorY ? -1.0 : 1.0;
      tag->SetParameter(DescID(TEXTURETAG_LENGTHX), GeData(Float(mx * internal.textureWidth)));
      tag->SetParameter(DescID(TEXTURETAG_LENGTHY), GeData(Float(my * internal.textureHeight)));
      const Float across = mx * internal.textureWidth * options->userScale;
      const Float down = my * internal.textureHeight * options->userScale;
      // A zero size in the file would make the scale infinite: the host's scale stays then.
      if (across != 0.0 && down != 0.0) {
        const Vector s = tag->GetScale();
        // Example: width 200, height 100, userScale 0.5 and scale (1, 1, 1) give across 100, down
        // 50 and scale (0.01, 0.01, 0.02).
        tag->SetScale(Vector(s.x / across, s.y / across, s.z / down));
      }
      // The angle goes in negated, as the rotation's third component.
      tag->SetRot(Vector(0.0, 0.0, -internal.textureAngle));
    } else if (c4dSizing) {
      const C4dShaderRecord& record = loader->c4dShaders[shaderIndex];
      const Vector s = tag->GetScale();
      // The C4D sizes are divided by the tag's current x and z scale.
      tag->SetParameter(DescID(TEXTURETAG_LENGTHX), GeData(Float(record.horSize / s.x)));
      tag->SetParameter(DescID(TEXTURETAG_LENGTHY), GeData(Float(record.verSize / s.z)));
      tag->SetRot(Vector(0.0, 0.0, record.sizeAngle));
    }
  }
  // The projection is set whatever sizing was applied.
  tag->SetParameter(DescID(TEXTURETAG_PROJECTION), GeData(options->textureProjection));
  InsertAfterFirstTag(op, tag.release());
  EventAdd();
  return RESULT_OK;
}
