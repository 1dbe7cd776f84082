// Materials with their channels, shaders, layers, texture tags, and documents on disk.
//
// Host choices made here:
// - BaseMaterial::Alloc accepts any type id; only the standard material (5703) has channels
//   (ids 0 to 12 below). Other types give a material without channels.
// - Each channel keeps its own settings container, apart from the material's data container
//   (the ids collide: 1000, 1002, 1017 mean different things in each).
// - BaseShader::Alloc accepts any type id. An element owns its shaders (InsertShader) and
//   frees them with itself; links to a shader resolve while it lives.
// - GetClone of a material copies its channels and shaders; links in the copy that pointed
//   into the original's shaders point to the copied shaders.
// - The texture tag keeps everything in its data container: material link under 1010,
//   position 1100, scale 1101 (default (1, 1, 1)), rotation 1102.
// - BaseTag::Alloc(5616) gives a TextureTag.
// - Update counts its calls (GetUpdateCount) and leaves the rest unchanged.
#pragma once
#include <map>
#include <memory>

#include "host/plugin.h"
#include "host/scene.h"

// Shader type ids.
constexpr Int32 Xfusion = 1011128;  // the wrapper shader; setting 1001 links its inner shader

// Material parameters and settings the module writes (the meanings are the host's).
constexpr Int32 MATERIAL_BUMP_SHADER = 8006;  // setting: link to the bump shader

// Channel ids of the standard material.
constexpr Int32 CHANNEL_COLOR = 0;
constexpr Int32 CHANNEL_LUMINANCE = 1;
constexpr Int32 CHANNEL_TRANSPARENCY = 2;
constexpr Int32 CHANNEL_REFLECTION = 3;
constexpr Int32 CHANNEL_ENVIRONMENT = 4;
constexpr Int32 CHANNEL_FOG = 5;
constexpr Int32 CHANNEL_BUMP = 6;
constexpr Int32 CHANNEL_ALPHA = 7;
constexpr Int32 CHANNEL_SPECULAR = 8;
constexpr Int32 CHANNEL_SPECULARCOLOR = 9;
constexpr Int32 CHANNEL_GLOW = 10;
constexpr Int32 CHANNEL_DISPLACEMENT = 11;
constexpr Int32 CHANNEL_DIFFUSION = 12;

// Channel settings.
constexpr Int32 BASECHANNEL_COLOR_EX = 1000;      // Vector
constexpr Int32 BASECHANNEL_TEXTURE = 1002;       // String, the texture file name
constexpr Int32 BASECHANNEL_SUGGESTEDFOLDER = 1017;  // Filename, the texture folder

// Bitmap shader setting.
constexpr Int32 BITMAPSHADER_FILENAME = 1000;  // Filename, full path of the texture

// Texture tag parameters and settings.
constexpr Int32 TEXTURETAG_LENGTHX = 1002;     // Float
constexpr Int32 TEXTURETAG_LENGTHY = 1003;     // Float
constexpr Int32 TEXTURETAG_PROJECTION = 1004;  // Int32
constexpr Int32 TEXTURETAG_MATERIAL = 1010;    // link
constexpr Int32 TEXTURETAG_POSITION = 1100;    // Vector
constexpr Int32 TEXTURETAG_SIZE = 1101;        // Vector, the scale
constexpr Int32 TEXTURETAG_ROTATION = 1102;    // Vector, heading, pitch, bank

class BaseChannel {
 public:
  explicit BaseChannel(Int32 id) : id_(id) {}
  Int32 GetID() const { return id_; }
  // A copy of the channel's settings.
  BaseContainer GetData() const { return data_; }
  void SetData(const BaseContainer& bc) { data_ = bc; }

 private:
  Int32 id_;
  BaseContainer data_;
};

class BaseShader : public BaseList2D {
 public:
  // Any type id; null on allocation failure.
  static BaseShader* Alloc(Int32 type);
  static void Free(BaseShader*& shader);
  explicit BaseShader(Int32 type);

  BaseShader* GetNext() const { return static_cast<BaseShader*>(GeListNode::GetNext()); }
  BaseList2D* NewOfSameKind() const override;

 protected:
  Bool IsOfBaseType(Int32 type) const override { return type == Xbase; }
};

class BaseMaterial : public BaseList2D {
 public:
  // Any type id; null on allocation failure.
  static BaseMaterial* Alloc(Int32 type);
  static void Free(BaseMaterial*& mat);
  explicit BaseMaterial(Int32 type);

  BaseMaterial* GetNext() const { return static_cast<BaseMaterial*>(GeListNode::GetNext()); }
  BaseMaterial* GetPred() const { return static_cast<BaseMaterial*>(GeListNode::GetPred()); }

  // Null when the material has no such channel.
  BaseChannel* GetChannel(Int32 id) const;
  const std::map<Int32, std::unique_ptr<BaseChannel>>& GetChannels() const { return channels_; }
  void Update(Bool preview, Bool renderData) { ++updates_; }
  Int32 GetUpdateCount() const { return updates_; }

  C4DAtom* GetClone(COPYFLAGS flags = COPYFLAGS::NONE) const override;
  BaseList2D* NewOfSameKind() const override;
  void CopyOwnStateTo(BaseList2D& dst) const override;

 protected:
  Bool IsOfBaseType(Int32 type) const override { return type == Mbase; }

 private:
  std::map<Int32, std::unique_ptr<BaseChannel>> channels_;
  Int32 updates_ = 0;
};

class LayerObject : public BaseList2D {
 public:
  static LayerObject* Alloc();
  static void Free(LayerObject*& layer);
  LayerObject();

  LayerObject* GetNext() const { return static_cast<LayerObject*>(GeListNode::GetNext()); }
  BaseList2D* NewOfSameKind() const override;
};

class TextureTag : public BaseTag {
 public:
  static TextureTag* Alloc();
  TextureTag();

  // A weak link; null clears it.
  void SetMaterial(BaseMaterial* mat);
  BaseMaterial* GetMaterial() const;
  Vector GetPos() const;
  void SetPos(const Vector& p);
  Vector GetScale() const;
  void SetScale(const Vector& s);
  Vector GetRot() const;
  void SetRot(const Vector& hpb);

  BaseList2D* NewOfSameKind() const override;
};

// Loads a document saved by SaveDocument. With SCENEFILTER::MATERIALS (2) alone only the
// materials (and their shaders) are loaded; OBJECTS (1) loads objects, layers and tags.
// The document is new, in no list, owned by the caller (KillDocument). Null on failure
// (missing file, malformed JSON) with the reason in *error.
BaseDocument* LoadDocument(const Filename& name, SCENEFILTER flags, BaseThread* thread = nullptr,
                           String* error = nullptr);
BaseDocument* LoadDocument(const Filename& name, Int32 flags, BaseThread* thread = nullptr, String* error = nullptr);
// Writes the document in the host's JSON format; false on failure.
Bool SaveDocument(const BaseDocument* doc, const Filename& name);
