/*
 * Turns an in-memory Scene into a little-endian byte image whose optional fields follow the
 * header's layout version. It can also fill a FieldMap from dotted names to offset and size, so
 * tests can damage chosen bytes afterwards. Write runs Emit twice through the same Emitter code,
 * first only counting bytes and then filling a buffer of exactly that size. Scope objects supply
 * the nesting that produces names such as "elements[2].position.x". Overwrite, OverwriteReal and
 * Truncate then edit the buffer with bounds checks, and the builders at the end assemble
 * ready-made scenes and a one-pixel TIFF for texture data.
 */
#include "kovex_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace kovex_test {
namespace {

// Which optional fields a layout version carries. Numbers outside the version table follow
// the same thresholds, so an unknown version still gets a definite layout.
struct Layout {
  // Every predicate below compares this one number with a version constant. For example, a value
  // at kV211 gets mirror flags and an info number but no class type.
  int32_t v;
  bool VersionText() const { return v >= kV213; }
  bool InfoNumber() const { return v >= kV211; }
  bool Mirror() const { return v >= kV211; }
  bool ClassType() const { return v >= kV212; }
  bool From220() const { return v >= kV220; }
  bool Before220() const { return v < kV220; }
  bool ElementName250() const { return v >= kV250; }
  // The two element-name predicates never both hold. Below kV250 only this one can, from kV250
  // only ElementName250 does, and below kV211 neither does, so an element writes its name at most
  // once.
  bool InstanceName() const { return v >= kV211 && v < kV250; }
};

// Lays the bytes out twice through the same code: once with no buffer to measure the size,
// once into a buffer of exactly that size. Names are built only when a map is wanted, so the
// big blocks cost no string work in the ordinary case.
class Emitter {
 public:
  // out is null for the measuring pass, and map is null when no names are wanted. Both passes need
  // the same precision and terminate flags, or their sizes would differ.
  Emitter(uint8_t* out, FieldMap* map, bool doublePrecision, bool terminate)
      : out_(out), map_(map), double_(doublePrecision), terminate_(terminate) {}

  // After a full measuring pass this is the exact size of the file.
  size_t Pos() const { return pos_; }
  bool Mapping() const { return map_ != nullptr; }

  // The position advances even without a buffer, which is what lets the measuring pass count sizes
  // through the very same calls.
  void Raw(const void* data, size_t n) {
    if (out_ && n) std::memcpy(out_ + pos_, data, n);
    pos_ += n;
  }

  void Zeros(size_t n) {
    if (out_ && n) std::memset(out_ + pos_, 0, n);
    pos_ += n;
  }

  // The order is little-endian whatever the host order is, so 0x01020304 goes out as 04 03 02 01.
  void PutU32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Raw(b, 4);
  }

  void PutU64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
    Raw(b, 8);
  }

  // The start is noted before writing, so the recorded size is what the write took: 4 here, or 8
  // for a Real in a double-precision file.
  void I32(const char* name, int32_t v) {
    const size_t at = pos_;
    PutU32(static_cast<uint32_t>(v));
    Mark(name, at);
  }

  // The indexed name is built only when mapping; for example ("indices", 3) becomes "indices[3]"
  // under the current path.
  void I32(const char* name, size_t index, int32_t v) {
    const size_t at = pos_;
    PutU32(static_cast<uint32_t>(v));
    if (map_) Record(Indexed(name, index), at);
  }

  void U32(const char* name, uint32_t v) {
    const size_t at = pos_;
    PutU32(v);
    Mark(name, at);
  }

  void Bool(const char* name, bool v) {
    const size_t at = pos_;
    const uint8_t b = v ? 1 : 0;
    Raw(&b, 1);
    Mark(name, at);
  }

  // The width is fixed for the whole file by the constructor: 8 bytes per Real when
  // doublePrecision is set, 4 otherwise.
  void PutReal(double v) {
    if (double_) {
      PutU64(std::bit_cast<uint64_t>(v));
    } else {
      PutU32(std::bit_cast<uint32_t>(ToFloat(v)));
    }
  }

  void Real(const char* name, double v) {
    const size_t at = pos_;
    PutReal(v);
    Mark(name, at);
  }

  void Real(const char* name, size_t index, double v) {
    const size_t at = pos_;
    PutReal(v);
    if (map_) Record(Indexed(name, index), at);
  }

  void Vec(const char* name, const Vec3& v);

  // String and CText share one encoding: Int32 length, then the bytes.
  void Str(const char* name, std::string_view s);
  void Str(const char* name, size_t index, std::string_view s);

  // A fixed-size field: the text's bytes, cut or zero-padded to `size`.
  void Fixed(const char* name, std::string_view s, size_t size) {
    const size_t at = pos_;
    // A longer text is cut and a shorter one padded, so "ab" in 4 bytes gives 'a' 'b' 0 0. The
    // field always spans exactly size bytes.
    const size_t n = std::min(s.size(), size);
    Raw(s.data(), n);
    Zeros(size - n);
    Mark(name, at);
  }

  void Bytes(const char* name, const std::vector<uint8_t>& data) {
    const size_t at = pos_;
    Raw(data.data(), data.size());
    Mark(name, at);
  }

  // This does nothing without a map, so callers pass names freely and the measuring pass builds no
  // strings.
  void Mark(const char* name, size_t at) {
    if (map_) Record(Child(name), at);
  }

 private:
  friend class Scope;

  static float ToFloat(double v) {
    // Out-of-range doubles become infinities rather than an undefined conversion.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
  }

  // Joins the current path and a leaf with a dot, with no dot at top level: path "header" and leaf
  // "magic" give "header.magic".
  std::string Child(std::string_view name) const {
    std::string full;
    full.reserve(path_.size() + 1 + name.size());
    full = path_;
    if (!full.empty()) full += '.';
    full += name;
    return full;
  }

  std::string Indexed(std::string_view name, size_t index) const {
    std::string leaf(name);
    leaf += '[';
    leaf += std::to_string(index);
    leaf += ']';
    return Child(leaf);
  }

  // The size is the distance from at to the current position, so this must run after the write.
  // Assigning through operator[] replaces an earlier entry, so a repeated name keeps only its last
  // place.
  void Record(std::string full, size_t at) { (*map_)[std::move(full)] = Field{at, pos_ - at}; }

  uint8_t* out_;
  FieldMap* map_;
  bool double_;
  bool terminate_;
  // Counts bytes from the start of the file in both passes.
  size_t pos_ = 0;
  // Holds the dotted prefix of the innermost nesting Scope; only Scope changes it.
  std::string path_;
};

// Records the bytes written during its life under a name. A nesting scope also makes its
// name the prefix of the fields inside; a block scope (records "points" around the
// "points[i]" records) does not.
class Scope {
 public:
  enum Kind { kNest, kBlock };

  // start_ is taken before any child writes, so the span recorded at destruction covers everything
  // written during the scope's life.
  Scope(Emitter& e, std::string_view name, Kind kind = kNest) : e_(e), start_(e.pos_) {
    if (e_.map_) Open(std::string(name), kind);
  }

  // An indexed scope always nests, so fields land under names like "entries[1].name".
  Scope(Emitter& e, std::string_view name, size_t index) : e_(e), start_(e.pos_) {
    if (e_.map_) {
      std::string leaf(name);
      leaf += '[';
      leaf += std::to_string(index);
      leaf += ']';
      Open(std::move(leaf), kNest);
    }
  }

  // Scopes end in reverse order of creation, so inner fields are recorded first and each outer
  // record spans them. Cutting the path back to saved_ restores the parent; for a block scope,
  // which never changed the path, this is a no-op.
  ~Scope() {
    if (!e_.map_) return;
    e_.Record(name_, start_);
    e_.path_.resize(saved_);
  }

  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  // saved_ keeps the parent path length for the destructor. A block scope still computes its full
  // name for its own record but leaves path_ untouched.
  void Open(std::string leaf, Kind kind) {
    saved_ = e_.path_.size();
    name_ = e_.Child(leaf);
    if (kind == kNest) e_.path_ = name_;
  }

  Emitter& e_;
  size_t start_;
  size_t saved_ = 0;
  std::string name_;
};

void Emitter::Vec(const char* name, const Vec3& v) {
  Scope s(*this, name);
  Real("x", v.x);
  Real("y", v.y);
  Real("z", v.z);
}

// The length includes the terminator when texts are terminated, so "ab" gives length 3, then 'a'
// 'b' 0, seven bytes in all. An empty unterminated text writes only the length, and no "bytes"
// field is recorded for it.
void Emitter::Str(const char* name, std::string_view s) {
  Scope scope(*this, name);
  const size_t n = s.size() + (terminate_ ? 1 : 0);
  I32("length", static_cast<int32_t>(n));
  const size_t at = pos_;
  Raw(s.data(), s.size());
  if (terminate_) Zeros(1);
  if (n > 0) Mark("bytes", at);
}

// Without a map the index affects no name, so this falls through to the plain overload and skips
// building "name[k]".
void Emitter::Str(const char* name, size_t index, std::string_view s) {
  if (!map_) return Str(name, s);
  std::string leaf(name);
  leaf += '[';
  leaf += std::to_string(index);
  leaf += ']';
  Str(leaf.c_str(), s);
}

// The count may be overridden so it disagrees with the entries actually written. Each entry writes
// a name and a type, then a payload chosen by type: nothing for 0, one Real for 1, a text for 2,
// and otherwise rows, cols and cells. Cells are texts for type 4 and Reals for the rest. The
// number of cells written follows the vector, not rows times cols.
void EmitParamBlock(Emitter& e, const ParamBlock& block) {
  e.I32("count", block.count.value_or(static_cast<int32_t>(block.entries.size())));
  for (size_t j = 0; j < block.entries.size(); ++j) {
    const ParamEntry& p = block.entries[j];
    Scope s(e, "entries", j);
    e.Str("name", p.name);
    e.I32("valueType", p.valueType);
    switch (p.valueType) {
      case 0:
        break;
      case 1:
        e.Real("real", p.real);
        break;
      case 2:
        e.Str("text", p.text);
        break;
      default:
        e.I32("rows", p.rows);
        e.I32("cols", p.cols);
        if (p.valueType == 4) {
          for (size_t k = 0; k < p.textCells.size(); ++k) e.Str("textCells", k, p.textCells[k]);
        } else {
          for (size_t k = 0; k < p.cells.size(); ++k) e.Real("cells", k, p.cells[k]);
        }
        break;
    }
  }
}

// The magic and text fields have fixed widths. When the layout has a version text, it defaults to
// VersionText of the header version unless the header overrides it.
void EmitHeader(Emitter& e, const Header& h, const Layout& L) {
  Scope s(e, "header");
  e.Fixed("magic", h.magic, kMagicSize);
  e.Fixed("text", h.text, kHeaderTextSize);
  e.I32("version", h.version);
  e.Str("textA", h.textA);
  e.Str("info", h.info);
  if (L.VersionText()) {
    e.Fixed("versionText", h.versionText ? *h.versionText : VersionText(h.version),
            kVersionTextSize);
  }
  e.Bool("doublePrecision", h.doublePrecision);
  e.Bool("flagA", h.flagA);
  e.Bool("utf8", h.utf8);
  e.I32("unitCode", h.unitCode);
  e.Real("unitFactor", h.unitFactor);
  e.Bool("flagB", h.flagB);
  if (L.InfoNumber()) e.I32("infoNumber", h.infoNumber);
}

// Texture fields follow only when hasTexture is set, and the mirror flags also need a layout of
// kV211 or later. Surface fields follow only when hasSurface is set, and they write every
// surfaceValues entry under an indexed name.
void EmitInternalShader(Emitter& e, const InternalShader& s, const Layout& L) {
  e.Bool("hasTexture", s.hasTexture);
  if (s.hasTexture) {
    e.Str("textureFile", s.textureFile);
    e.Real("textureAngle", s.textureAngle);
    e.Real("textureWidth", s.textureWidth);
    e.Real("textureHeight", s.textureHeight);
    e.Bool("bump", s.bump);
    e.Bool("alpha", s.alpha);
    if (L.Mirror()) {
      e.Bool("mirrorX", s.mirrorX);
      e.Bool("mirrorY", s.mirrorY);
    }
  }
  e.Bool("hasSurface", s.hasSurface);
  if (s.hasSurface) {
    e.Real("transparency", s.transparency);
    e.Real("surfaceValue", s.surfaceValue);
    for (size_t k = 0; k < s.surfaceValues.size(); ++k) {
      e.Real("surfaceValues", k, s.surfaceValues[k]);
    }
  }
}

// Every element writes its three indices and isInstance. The remaining instance fields follow only
// when that flag is set.
void EmitElement(Emitter& e, const Element& el, const Layout& L) {
  e.I32("layerIndex", el.layerIndex);
  e.I32("classIndex", el.classIndex);
  e.I32("storyIndex", el.storyIndex);
  if (L.ElementName250()) e.Str("name", el.name);
  e.Bool("isInstance", el.isInstance);
  if (!el.isInstance) return;
  e.Str("baseName", el.baseName);
  e.Vec("position", el.position);
  e.Real("angle", el.angle);
  e.Real("sizeA", el.sizeA);
  e.Real("sizeB", el.sizeB);
  e.Bool("mirrored", el.mirrored);
  e.Real("baseSizeA", el.baseSizeA);
  e.Real("baseSizeB", el.baseSizeB);
  e.Real("height", el.height);
  e.Real("baseHeight", el.baseHeight);
  if (L.InstanceName()) e.Str("name", el.name);
  if (L.From220()) e.Bool("instanceFlag", el.instanceFlag);
}

// Before 2.20 a light refers to points by index and carries two plain Int32 fields. From 2.20 it
// has an element index, a light number, colour, position and target vectors, and a parameter block
// instead.
void EmitLight(Emitter& e, const Light& l, const Layout& L) {
  if (L.From220()) e.I32("elementIndex", l.elementIndex);
  e.I32("type", l.type);
  e.Str("name", l.name);
  if (L.From220()) e.I32("lightNumber", l.lightNumber);
  if (L.Before220()) {
    e.I32("ignoredA", l.ignoredA);
    e.I32("ignoredB", l.ignoredB);
  } else {
    e.Vec("colour", l.colour);
    e.Vec("position", l.position);
    e.Vec("target", l.target);
  }
  if (L.Before220()) {
    e.I32("positionPoint", l.positionPoint);
    e.I32("colourPoint", l.colourPoint);
  }
  e.I32("shadowType", l.shadowType);
  e.Real("brightness", l.brightness);
  e.Real("valueA", l.valueA);
  e.Real("innerAngle", l.innerAngle);
  e.Real("outerAngle", l.outerAngle);
  e.Real("ignoredValue", l.ignoredValue);
  e.Real("valueB", l.valueB);
  e.Real("valueC", l.valueC);
  e.Real("valueD", l.valueD);
  if (L.Before220()) {
    e.I32("targetPoint", l.targetPoint);
  } else {
    // This scope nests, so block fields are named "params.count" and "params.entries[0].name"
    // under the light's own prefix.
    Scope s(e, "params");
    EmitParamBlock(e, l.params);
  }
}

// Cameras follow the same split: point indices before 2.20; a number, a text, two vectors, roll
// and set index from 2.20.
void EmitCamera(Emitter& e, const Camera& c, const Layout& L) {
  e.Str("name", c.name);
  if (L.From220()) {
    e.I32("number", c.number);
    e.Str("text", c.text);
    e.Vec("position", c.position);
    e.Vec("target", c.target);
  } else {
    e.I32("positionPoint", c.positionPoint);
    e.I32("targetPoint", c.targetPoint);
  }
  e.Real("fieldOfView", c.fieldOfView);
  if (L.From220()) {
    e.Real("roll", c.roll);
    e.I32("setIndex", c.setIndex);
  }
}

// An empty vector writes nothing and records no name at all. Otherwise a block record "shaders"
// spans every record, and each "shaders[i]" nests its own fields, so the first shader's name is
// mapped as "shaders[0].name".
template <class T, class F>
void EmitBlock(Emitter& e, const char* name, const std::vector<T>& records, F&& one) {
  if (records.empty()) return;
  Scope block(e, name, Scope::kBlock);
  for (size_t i = 0; i < records.size(); ++i) {
    Scope s(e, name, i);
    one(records[i]);
  }
}

// Narrows a size to the Int32 the format stores.
int32_t Count(size_t n) { return static_cast<int32_t>(n); }

void EmitTrailer(Emitter& e, const Scene& sc, const Layout& L) {
  const CountOverrides& o = sc.counts;
  // From 2.20 the trailer carries two extra counts. longTrailer can force either shape, giving a
  // trailer that disagrees with the body's layout.
  const bool wide = sc.longTrailer.value_or(L.From220());
  // Default counts are what the body holds, so blocks the version lacks count 0.
  const size_t c4d = L.From220() ? sc.c4dShaders.size() : 0;
  const size_t sets = L.From220() ? sc.cameraSets.size() : 0;
  Scope s(e, "trailer");
  // Each count is taken from CountOverrides when set, so a test can declare more or fewer records
  // than the body holds. Otherwise it is the number actually written.
  e.I32("shaderCount", o.shaders.value_or(Count(sc.shaders.size())));
  e.I32("textureCount", o.textures.value_or(Count(sc.textures.size())));
  e.I32("internalShaderCount", o.internalShaders.value_or(Count(sc.internalShaders.size())));
  if (wide) e.I32("c4dShaderCount", o.c4dShaders.value_or(Count(c4d)));
  e.I32("classCount", o.classes.value_or(Count(sc.classes.size())));
  e.I32("storyCount", o.stories.value_or(Count(sc.stories.size())));
  e.I32("layerCount", o.layers.value_or(Count(sc.layers.size())));
  e.I32("elementCount", o.elements.value_or(Count(sc.elements.size())));
  e.I32("pointCount", o.points.value_or(Count(sc.points.size())));
  e.I32("uvwCount", o.uvws.value_or(Count(sc.uvws.size())));
  e.I32("normalCount", o.normals.value_or(Count(sc.normals.size())));
  e.I32("polygonCount", o.polygons.value_or(Count(sc.polygons.size())));
  e.I32("lightCount", o.lights.value_or(Count(sc.lights.size())));
  if (wide) e.I32("cameraSetCount", o.cameraSets.value_or(Count(sets)));
  e.I32("cameraCount", o.cameras.value_or(Count(sc.cameras.size())));
}

void Emit(Emitter& e, const Scene& sc) {
  // layoutVersion lets the header claim one version while the body follows another; without it,
  // both follow header.version.
  const Layout L{sc.header.layoutVersion.value_or(sc.header.version)};
  EmitHeader(e, sc.header, L);

  {
    // Bounds carry no count of their own. The Reals written are exactly the vector's entries: six
    // after ComputeBounds, or none for a scene without points.
    Scope block(e, "bounds", Scope::kBlock);
    for (size_t k = 0; k < sc.bounds.size(); ++k) e.Real("bounds", k, sc.bounds[k]);
  }
  e.I32("sceneNumber", sc.sceneNumber);
  if (L.From220()) e.I32("materialMode", sc.materialMode);

  EmitBlock(e, "shaders", sc.shaders, [&](const Shader& s) {
    e.Str("name", s.name);
    e.I32("value", s.value);
    e.I32("kind", s.kind);
    e.Vec("colour", s.colour);
  });
  EmitBlock(e, "textures", sc.textures, [&](const Texture& t) {
    e.Fixed("name", t.name, kTextureNameSize);
    e.Str("file", t.file);
    // dataSize defaults to the data's length but can be overridden, while the bytes written are
    // always the whole of data.
    e.U32("dataSize", t.dataSize.value_or(static_cast<uint32_t>(t.data.size())));
    e.Bytes("data", t.data);
  });
  EmitBlock(e, "internalShaders", sc.internalShaders,
            [&](const InternalShader& s) { EmitInternalShader(e, s, L); });
  // This block exists only from 2.20 on; the trailer's default c4dShaderCount is 0 below that,
  // matching the empty body.
  if (L.From220()) {
    EmitBlock(e, "c4dShaders", sc.c4dShaders, [&](const ParamBlock& b) { EmitParamBlock(e, b); });
  }
  EmitBlock(e, "classes", sc.classes, [&](const Class& c) {
    if (L.ClassType()) e.I32("type", c.type);
    e.Str("name", c.name);
  });
  EmitBlock(e, "stories", sc.stories, [&](const Story& s) {
    e.I32("number", s.number);
    e.Str("name", s.name);
    e.Real("level", s.level);
    e.Real("height", s.height);
  });
  EmitBlock(e, "layers", sc.layers, [&](const Layer& l) { e.Str("name", l.name); });
  EmitBlock(e, "elements", sc.elements, [&](const Element& el) { EmitElement(e, el, L); });
  EmitBlock(e, "points", sc.points, [&](const Vec3& p) {
    e.Real("x", p.x);
    e.Real("y", p.y);
    e.Real("z", p.z);
  });
  EmitBlock(e, "uvws", sc.uvws, [&](const UvwEntry& u) {
    // cornerCount comes from the vector, so it always matches the number of u/v pairs that follow.
    e.I32("cornerCount", Count(u.corners.size()));
    for (size_t k = 0; k < u.corners.size(); ++k) {
      Scope s(e, "corners", k);
      e.Real("u", u.corners[k].u);
      e.Real("v", u.corners[k].v);
    }
  });
  EmitBlock(e, "normals", sc.normals, [&](const Vec3& n) {
    e.Real("x", n.x);
    e.Real("y", n.y);
    e.Real("z", n.z);
  });
  EmitBlock(e, "polygons", sc.polygons, [&](const Polygon& p) {
    e.I32("shader", p.shader);
    e.I32("element", p.element);
    e.I32("cornerCount", Count(p.indices.size()));
    // cornerCount is taken from indices.size(), so each polygon's index list is self-describing.
    for (size_t k = 0; k < p.indices.size(); ++k) e.I32("indices", k, p.indices[k]);
  });
  EmitBlock(e, "lights", sc.lights, [&](const Light& l) { EmitLight(e, l, L); });
  if (L.From220()) {
    EmitBlock(e, "cameraSets", sc.cameraSets,
              [&](const std::string& name) { e.Str("name", name); });
  }
  EmitBlock(e, "cameras", sc.cameras, [&](const Camera& c) { EmitCamera(e, c, L); });

  // Any raw gap bytes sit between the last block and the trailer, and only when non-empty.
  if (!sc.gap.empty()) e.Bytes("gap", sc.gap);
  EmitTrailer(e, sc, L);
}

void CheckRange(const std::vector<uint8_t>& bytes, size_t offset, size_t n) {
  // Checking offset first and then comparing n with size minus offset avoids computing offset plus
  // n, which could overflow. For example, offset 10 with n 4 in 12 bytes fails because 4 > 2.
  if (offset > bytes.size() || n > bytes.size() - offset) {
    throw std::out_of_range("kovex_test: write of " + std::to_string(n) + " bytes at " +
                            std::to_string(offset) + " past the end (" +
                            std::to_string(bytes.size()) + ")");
  }
}

// Stores the low n bytes of v, lowest first. With n 1 only the lowest byte is kept.
void Store(std::vector<uint8_t>& bytes, size_t offset, uint64_t v, size_t n) {
  CheckRange(bytes, offset, n);
  for (size_t i = 0; i < n; ++i) bytes[offset + i] = uint8_t(v >> (8 * i));
}

}  // namespace

// Any number outside the table gives "Unknown", which Fixed then cuts or pads to kVersionTextSize
// like any other text.
std::string VersionText(int32_t version) {
  switch (version) {
    case kV200: return "2.00";
    case kV201: return "2.01";
    case kV205: return "2.05";
    case kV206: return "2.06";
    case kV210: return "2.10";
    case kV211: return "2.11";
    case kV212: return "2.12";
    case kV213: return "2.13";
    case kV220: return "2.20";
    case kV250: return "2.50";
    default: return "Unknown";
  }
}

ParamEntry ParamEntry::None(std::string name) {
  ParamEntry p;
  p.name = std::move(name);
  return p;
}

ParamEntry ParamEntry::Real(std::string name, double value) {
  ParamEntry p;
  p.name = std::move(name);
  p.valueType = 1;
  p.real = value;
  return p;
}

ParamEntry ParamEntry::Text(std::string name, std::string value) {
  ParamEntry p;
  p.name = std::move(name);
  p.valueType = 2;
  p.text = std::move(value);
  return p;
}

// rows and cols are stored as given and are not checked against cells.size(); EmitParamBlock
// writes both as they are.
ParamEntry ParamEntry::Table(std::string name, int32_t rows, int32_t cols,
                             std::vector<double> cells) {
  ParamEntry p;
  p.name = std::move(name);
  p.valueType = 3;
  p.rows = rows;
  p.cols = cols;
  p.cells = std::move(cells);
  return p;
}

// Produces a type-3 table with 3 rows, 0 columns and the three coordinates as cells.
ParamEntry ParamEntry::Vector(std::string name, double x, double y, double z) {
  return Table(std::move(name), 3, 0, {x, y, z});
}

ParamEntry ParamEntry::TextTable(std::string name, int32_t rows, int32_t cols,
                                 std::vector<std::string> cells) {
  ParamEntry p;
  p.name = std::move(name);
  p.valueType = 4;
  p.rows = rows;
  p.cols = cols;
  p.textCells = std::move(cells);
  return p;
}

// The measuring pass gets no map, so it builds no names. The map is cleared before the second
// pass, so it holds only this scene's fields. The second pass must land exactly on the measured
// size, or a logic_error is thrown.
std::vector<uint8_t> Write(const Scene& scene, FieldMap* fields) {
  const bool dbl = scene.header.doublePrecision;
  Emitter measure(nullptr, nullptr, dbl, scene.terminateTexts);
  Emit(measure, scene);

  std::vector<uint8_t> bytes(measure.Pos());
  if (fields) fields->clear();
  Emitter out(bytes.data(), fields, dbl, scene.terminateTexts);
  Emit(out, scene);
  if (out.Pos() != bytes.size()) throw std::logic_error("kovex_test: layout passes disagree");
  return bytes;
}

// An existing file is truncated. The result is false when the file cannot be opened, or when
// writing or closing left the stream failed.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  return static_cast<bool>(f);
}

// A missing name throws out_of_range naming the field, so a mistyped field name fails the test
// loudly.
const Field& FieldAt(const FieldMap& fields, const std::string& name) {
  auto it = fields.find(name);
  if (it == fields.end()) throw std::out_of_range("kovex_test: no field \"" + name + "\"");
  return it->second;
}

// Every Overwrite checks the range first. Integers and floats take 4 little-endian bytes and
// doubles 8, so a write that would run past the end throws instead of resizing.
void Overwrite(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  Store(bytes, offset, static_cast<uint32_t>(value), 4);
}

void Overwrite(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  Store(bytes, offset, value, 4);
}

void Overwrite(std::vector<uint8_t>& bytes, size_t offset, float value) {
  Store(bytes, offset, std::bit_cast<uint32_t>(value), 4);
}

void Overwrite(std::vector<uint8_t>& bytes, size_t offset, double value) {
  Store(bytes, offset, std::bit_cast<uint64_t>(value), 8);
}

// The raw bytes are copied as they are; an empty vector is accepted at any offset up to the end.
void Overwrite(std::vector<uint8_t>& bytes, size_t offset, const std::vector<uint8_t>& raw) {
  CheckRange(bytes, offset, raw.size());
  std::copy(raw.begin(), raw.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void Overwrite(std::vector<uint8_t>& bytes, size_t offset, std::string_view raw) {
  CheckRange(bytes, offset, raw.size());
  std::memcpy(bytes.data() + offset, raw.data(), raw.size());
}

void OverwriteByte(std::vector<uint8_t>& bytes, size_t offset, uint8_t value) {
  Store(bytes, offset, value, 1);
}

// The width follows the mapped field, so one call serves both precisions. A 4-byte field receives
// the value narrowed to float.
void OverwriteReal(std::vector<uint8_t>& bytes, const Field& field, double value) {
  if (field.size == 8) return Overwrite(bytes, field.offset, value);
  if (field.size == 4) return Overwrite(bytes, field.offset, static_cast<float>(value));
  throw std::invalid_argument("kovex_test: a Real field is 4 or 8 bytes, not " +
                              std::to_string(field.size));
}

// The buffer only shrinks; a size equal to the current one leaves it unchanged, and a larger one
// throws.
void Truncate(std::vector<uint8_t>& bytes, size_t newSize) {
  if (newSize > bytes.size()) {
    throw std::out_of_range("kovex_test: cannot truncate " + std::to_string(bytes.size()) +
                            " bytes to " + std::to_string(newSize));
  }
  bytes.resize(newSize);
}

// ---- Builders -------------------------------------------------------------------------

Scene NewScene(int32_t version, bool doublePrecision) {
  // Only the header is filled in. Every block stays empty, so Write gives the header, the scalar
  // fields and a trailer whose counts are all 0.
  Scene s;
  s.header.version = version;
  s.header.doublePrecision = doublePrecision;
  s.header.text = "KOVEX test writer";
  s.header.textA = "kovex_test";
  s.header.info = "Test scene";
  return s;
}

// Stores the lowest corner and then the highest. Points (0,0,0) and (4,3,2.8) give
// {0,0,0,4,3,2.8}. An empty point list clears the bounds, so none are written.
void ComputeBounds(Scene& scene) {
  if (scene.points.empty()) {
    scene.bounds = {};
    return;
  }
  Vec3 lo = scene.points.front(), hi = lo;
  for (const Vec3& p : scene.points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  scene.bounds = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
}

// Returns the new element's index, which is also the number in its default name: the first element
// added is 0, "Element 0".
int32_t AddElement(Scene& scene, int32_t layer, int32_t cls, int32_t story) {
  Element el;
  el.layerIndex = layer;
  el.classIndex = cls;
  el.storyIndex = story;
  el.name = "Element " + std::to_string(scene.elements.size());
  scene.elements.push_back(std::move(el));
  return Count(scene.elements.size() - 1);
}

void AddPolygon(Scene& scene, int32_t shader, int32_t element, std::vector<int32_t> indices,
                std::vector<Uv> uvs) {
  // With no UVs given, a quad gets the unit square's corners. Any other polygon gets n points on a
  // circle of radius 0.5 around (0.5, 0.5); for n 3, corner 0 is (1, 0.5). Each polygon and its
  // UVW entry are pushed together, so polygons[i] pairs with uvws[i].
  const size_t n = indices.size();
  if (uvs.empty() && n == 4) {
    uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  } else if (uvs.empty()) {
    uvs.reserve(n);
    for (size_t k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * double(k) / double(n);
      uvs.push_back({0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)});
    }
  }
  scene.polygons.push_back(Polygon{shader, element, std::move(indices)});
  scene.uvws.push_back(UvwEntry{std::move(uvs)});
}

void AddBoxFaces(Scene& scene, int32_t element, Vec3 min, Vec3 max, int32_t shader) {
  // Indices are absolute, so the eight new corners start after any points already in the scene.
  const int32_t base = Count(scene.points.size());
  // Corner i takes max on x for bit 0, on y for bit 1, on z for bit 2.
  for (int i = 0; i < 8; ++i) {
    // Corner 5 has bits 0 and 2 set, so it is (max.x, min.y, max.z).
    scene.points.push_back({(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                            (i & 4) ? max.z : min.z});
  }
  // Counter-clockwise seen from outside: -x, +x, -y, +y, -z, +z.
  static constexpr int32_t kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& f : kFaces) {
    AddPolygon(scene, shader, element, {base + f[0], base + f[1], base + f[2], base + f[3]});
  }
}

int32_t AddBox(Scene& scene, Vec3 min, Vec3 max, int32_t shader, int32_t layer, int32_t cls,
               int32_t story) {
  // The faces are tied to the element just added, so the returned index and the polygons' element
  // field agree.
  const int32_t element = AddElement(scene, layer, cls, story);
  AddBoxFaces(scene, element, min, max, shader);
  return element;
}

Scene MakeBoxScene(int32_t version, bool doublePrecision) {
  // For the unit cube this gives 8 points, 6 quads with default UVs, and bounds {0,0,0,1,1,1}.
  Scene s = NewScene(version, doublePrecision);
  s.shaders.push_back({"Box material", 0, 0, {0.8, 0.8, 0.8}});
  s.classes.push_back({0, "Wall"});
  s.stories.push_back({0, "Ground floor", 0, 3});
  s.layers.push_back({"Structure"});
  AddBox(s, {0, 0, 0}, {1, 1, 1});
  ComputeBounds(s);
  return s;
}

Scene MakeGridScene(int32_t elements, int32_t quadsPerElement, int32_t version,
                    bool doublePrecision) {
  Scene s = NewScene(version, doublePrecision);
  s.shaders.push_back({"Grid material", 0, 0, {0.5, 0.5, 0.5}});
  s.classes.push_back({0, "Slab"});
  s.stories.push_back({0, "Ground floor", 0, 3});
  s.layers.push_back({"Grid"});

  // Negative counts are clamped to 0, so they give a scene with no elements, points or polygons.
  const size_t ne = static_cast<size_t>(std::max(elements, 0));
  const size_t nq = static_cast<size_t>(std::max(quadsPerElement, 0));
  const size_t row = nq + 1;
  s.elements.reserve(ne);
  s.points.reserve(ne * 2 * row);
  s.polygons.reserve(ne * nq);
  s.uvws.reserve(ne * nq);

  const double du = nq ? 1.0 / double(nq) : 0;
  for (size_t e = 0; e < ne; ++e) {
    Element el;
    el.name = "Strip " + std::to_string(e);
    s.elements.push_back(std::move(el));
    const int32_t base = Count(s.points.size());
    // A strip along x, one unit wide in y, the strips stacked in z.
    for (size_t r = 0; r < 2; ++r) {
      // Point (i, r) of strip e lands at index base plus r times row plus i: row 0 is y 0, row 1
      // is y 1.
      for (size_t i = 0; i < row; ++i) s.points.push_back({double(i), double(r), double(e)});
    }
    for (size_t i = 0; i < nq; ++i) {
      const int32_t a = base + Count(i);
      const int32_t w = Count(row);
      // With nq 2 the row is 3, so the first strip's quad 0 is {0, 1, 4, 3}: two points along y 0,
      // then back along y 1. Its element is e, which matches the element's index because elements
      // are appended in order.
      s.polygons.push_back(Polygon{0, Count(e), {a, a + 1, a + w + 1, a + w}});
      const double u0 = du * double(i), u1 = du * double(i + 1);
      s.uvws.push_back(UvwEntry{{{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}}});
    }
  }
  // The bounds are set directly rather than by ComputeBounds: x runs to nq, y to 1, and z to the
  // last strip's index. With no elements they are left unset.
  if (ne) s.bounds = {0, 0, 0, double(nq), 1, double(ne - 1)};
  return s;
}

std::vector<uint8_t> TinyTiff(uint8_t red, uint8_t green, uint8_t blue) {
  std::vector<uint8_t> t;
  auto u16 = [&](uint16_t v) {
    t.push_back(uint8_t(v));
    t.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    // Per the TIFF standard, a single SHORT sits in the first two bytes of the 4-byte value field,
    // followed by zero padding; anything else is written as one 32-bit value.
    if (type == 3 && count == 1) {
      u16(uint16_t(value));
      u16(0);
    } else {
      u32(value);
    }
  };
  constexpr uint16_t kEntries = 9;
  constexpr uint32_t kIfd = 8;
  // The header takes 8 bytes and the directory 2 + 9 × 12 + 4, so kBits is 122. The three 8-bit
  // sample widths take 6 bytes there, putting the pixel at kPixels 128.
  constexpr uint32_t kBits = kIfd + 2 + kEntries * 12 + 4;  // after the directory
  constexpr uint32_t kPixels = kBits + 6;
  t.insert(t.end(), {'I', 'I'});
  u16(42);
  u32(kIfd);
  u16(kEntries);
  entry(256, 3, 1, 1);        // width
  entry(257, 3, 1, 1);        // height
  // Three SHORTs do not fit in the value field, so this entry points at kBits, where the three 8s
  // are written below.
  entry(258, 3, 3, kBits);    // bits per sample
  entry(259, 3, 1, 1);        // no compression
  entry(262, 3, 1, 2);        // RGB
  entry(273, 4, 1, kPixels);  // strip offset
  entry(277, 3, 1, 3);        // samples per pixel
  entry(278, 3, 1, 1);        // rows per strip
  entry(279, 4, 1, 3);        // strip byte count
  // A next-directory offset of 0 ends the directory chain.
  u32(0);
  u16(8);
  u16(8);
  u16(8);
  t.insert(t.end(), {red, green, blue});
  return t;
}

Scene MakeEveryBlockScene(int32_t version, bool doublePrecision) {
  // Fills every block so both layouts have something to read. The header has an info number, the
  // four internal shaders cover each texture/surface combination, and the parameter block uses
  // each value type from 0 to 4.
  Scene s = NewScene(version, doublePrecision);
  s.header.info = "Every block";
  s.header.infoNumber = 7;
  s.sceneNumber = 3;
  s.materialMode = 1;

  s.shaders = {{"Concrete", 0, 0, {0.6, 0.6, 0.6}},
               {"Glass", 3, 1, {0.7, 0.9, 1.0}},
               {"Glass tinted", 7, 1, {0.4, 0.6, 0.8}},
               {"Wood", 0, 2, {0.5, 0.3, 0.1}},
               {"Steel", 0, 3, {0.8, 0.8, 0.85}}};

  s.textures.push_back({"wood", "textures/wood.tif", TinyTiff(150, 90, 40), std::nullopt});

  InternalShader full;
  full.hasTexture = true;
  full.textureFile = "wood.tif";
  full.textureAngle = 30;
  full.textureWidth = 2;
  full.textureHeight = 0.5;
  full.bump = true;
  full.mirrorX = true;
  full.hasSurface = true;
  full.transparency = 0.25;
  for (size_t k = 0; k < full.surfaceValues.size(); ++k) full.surfaceValues[k] = 0.1 * double(k);
  InternalShader textureOnly;
  textureOnly.hasTexture = true;
  textureOnly.textureFile = "glass.tif";
  textureOnly.alpha = true;
  textureOnly.mirrorY = true;
  InternalShader surfaceOnly;
  surfaceOnly.hasSurface = true;
  surfaceOnly.transparency = 0.8;
  s.internalShaders = {full, textureOnly, surfaceOnly, InternalShader{}};

  ParamBlock shaderBlock;
  shaderBlock.entries = {
      ParamEntry::Real("C4D_VER_MAIN", 25),
      ParamEntry::Real("C4D_VER_SUB", 1),
      ParamEntry::Text("C4D_SHIMAGE_FILE", "wood.tif"),
      ParamEntry::Vector("C4D_MAT_COLOR", 0.5, 0.3, 0.1),
      ParamEntry::Table("C4D_MAT_GRADIENT_2", 2, 2, {0, 0.25, 1, 0.75}),
      ParamEntry::TextTable("C4D_MAT_NAMES", 2, 2, {"a", "b", "c", "d"}),
      ParamEntry::None("C4D_MAT_EMPTY"),
      ParamEntry::Real("Not_a_parameter", 1),
  };
  // The second block is empty, giving a count of 0 with no entries.
  s.c4dShaders = {shaderBlock, ParamBlock{}};

  s.classes = {{0, "Wall"}, {7, "Lamp"}, {4, "Object"}};
  s.stories = {{0, "Ground floor", 0, 3}, {1, "First floor", 3, 2.8}};
  s.layers = {{"Structure"}, {"Furniture"}};

  AddBox(s, {0, 0, 0}, {4, 3, 2.8}, 0, 0, 0, 0);

  // Polygons of 3, 5 and 6 corners on one element.
  const int32_t shapes = AddElement(s, 1, 2, 1);
  auto ring = [&](int32_t n, double z) {
    std::vector<int32_t> idx;
    for (int32_t k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n;
      idx.push_back(Count(s.points.size()));
      s.points.push_back({1 + std::cos(a), 1 + std::sin(a), z});
    }
    return idx;
  };
  AddPolygon(s, 3, shapes, ring(3, 3.0));
  AddPolygon(s, 3, shapes, ring(5, 3.1));
  AddPolygon(s, 4, shapes, ring(6, 3.2));

  const int32_t chair = AddElement(s, 1, 2, 0);
  // This reference stays usable because AddBoxFaces appends only points, polygons and UVWs, never
  // elements. Adding an element while holding it could move the vector.
  Element& inst = s.elements[chair];
  inst.name = "Chair 1";
  inst.isInstance = true;
  inst.baseName = "Chair";
  inst.position = {2, 1, 0};
  inst.angle = 90;
  inst.sizeA = 0.5;
  inst.sizeB = 0.6;
  inst.mirrored = true;
  inst.baseSizeA = 0.45;
  inst.baseSizeB = 0.55;
  inst.height = 0.9;
  inst.baseHeight = 0.85;
  AddBoxFaces(s, chair, {1.75, 0.7, 0}, {2.25, 1.3, 0.9}, 3);

  const int32_t lamp = AddElement(s, 1, 1, 1);
  AddBoxFaces(s, lamp, {3, 2, 5.5}, {3.2, 2.2, 5.8}, 4);

  // Points that pre-2.20 lights and cameras name for their positions and colours.
  const int32_t lightPos = Count(s.points.size());
  s.points.push_back({3.1, 2.1, 5.4});
  const int32_t lightColour = Count(s.points.size());
  s.points.push_back({1.0, 0.9, 0.8});
  const int32_t lightTarget = Count(s.points.size());
  s.points.push_back({3.1, 2.1, 3.0});
  const int32_t camPos = Count(s.points.size());
  s.points.push_back({-5, -5, 1.6});
  const int32_t camTarget = Count(s.points.size());
  s.points.push_back({2, 1.5, 1.2});

  s.normals = {{0, 0, 1}, {0, 0, -1}};

  Light spot;
  spot.elementIndex = lamp;
  spot.type = 1;
  spot.name = "Ceiling spot";
  spot.lightNumber = 1;
  spot.colour = {1.0, 0.9, 0.8};
  // Each light carries both the 2.20 vectors and the older point indices, so the same scene can be
  // written in either layout without changes.
  spot.position = s.points[lightPos];
  spot.target = s.points[lightTarget];
  spot.positionPoint = lightPos;
  spot.colourPoint = lightColour;
  spot.targetPoint = lightTarget;
  spot.shadowType = 1;
  spot.brightness = 0.8;
  spot.valueA = 10;
  spot.innerAngle = 20;
  spot.outerAngle = 40;
  spot.valueB = 1;
  spot.valueC = 8;
  spot.valueD = 0.5;
  spot.params.entries = {ParamEntry::Vector("C4D_LIGHT_COLOR", 1.0, 0.9, 0.8),
                         ParamEntry::Real("c4d_light_brightness", 80),
                         ParamEntry::Real("C4D_light_brightness", 80),
                         ParamEntry::Text("C4D_PHO_FILE", "spot.ies"),
                         ParamEntry::Real("C4D_LIGHT_SAMPLES_2", 16)};
  // Copies the spot's values, then clears the parameter block, so the room light writes a params
  // count of 0.
  Light omni = spot;
  omni.elementIndex = -1;
  omni.type = 0;
  omni.name = "Room light";
  omni.lightNumber = 2;
  omni.params = {};
  Light sun = omni;
  sun.type = 2;
  sun.name = "Sun";
  sun.lightNumber = 3;
  sun.params.entries = {ParamEntry::TextTable("C4D_SUN_CITY", 1, 0, {"Budapest"})};
  s.lights = {spot, omni, sun};

  s.cameraSets = {"Views", "Details"};
  Camera front;
  front.name = "Front";
  front.number = 1;
  front.text = "front view";
  front.position = s.points[camPos];
  front.target = s.points[camTarget];
  front.positionPoint = camPos;
  front.targetPoint = camTarget;
  front.fieldOfView = 50;
  front.roll = 5;
  front.setIndex = 0;
  // A copy of the front camera that differs in name, number and a set index of -1.
  Camera loose = front;
  loose.name = "Loose";
  loose.number = 2;
  loose.setIndex = -1;
  s.cameras = {front, loose};

  ComputeBounds(s);
  return s;
}

}  // namespace kovex_test
