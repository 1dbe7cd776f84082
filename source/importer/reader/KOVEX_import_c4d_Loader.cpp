/*
 * Reads a KOVEX binary export into the loader's record arrays: a header at the start, a trailer of
 * record counts at the end, and between them a body of blocks in a fixed order. ReadInfo reads the
 * header and then the counts. LoadFile reads the counts and then the body, once, and keeps that
 * result for later calls. The count trailer's length depends on `version`, so a header read must
 * come before ReadCounts. Primitive reads that fail mark the file's error and go on;
 * ProgressCheck, run between blocks and every kProgressStep geometry records, turns that mark into
 * the load's result. Each count is checked against the bytes left before the trailer, and the
 * memory it needs is charged to an allowance sized from the file length before anything is
 * allocated.
 */
#include "KOVEX_import_c4d_Loader.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "KOVEX_import_c4d_Memory.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Results.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_String.h"
#include "Zenkit_Util.h"
#include "c4d_symbols.h"
#include "host/memory.h"
#include "host/resource.h"
#include "host/ui.h"

namespace {

// Angle fields are multiplied by this as they are read, so each stored angle is the file's number
// times π/180.
constexpr Float kDegree = 0.017453292519943295;
// The point, uvw and polygon loops call ProgressCheck when the record index is a multiple of this,
// starting with record 0, so 2500 points give checks at 0, 1000 and 2000.
constexpr Int32 kProgressStep = 1000;
// Uvw and polygon arrays grow by this many records at a time. GrowRecords refuses any growth that
// would take the capacity past the Int32 maximum.
constexpr Int32 kGrowStep = 100000;
// The body must end before the shorter of the two trailers, whatever the version.
constexpr Int64 kShortTrailer = 52;
// From FILE_VERSION_220 the trailer holds two more Int32 counts, for C4D shaders and camera sets:
// 13 counts take 52 bytes and 15 take 60.
constexpr Int64 kLongTrailer = 60;
constexpr char kMagic[] = "KOVXBIN";
// Only the seven characters are compared, not the terminator that kMagic also holds.
constexpr Int kMagicCompared = 7;
// Texture names take a fixed 32 bytes with no length before them, read through ReadString(Int32
// length).
constexpr Int32 kTextureNameSize = 32;
// The version text takes a fixed 8 bytes. ReadHeader reads it into a buffer one byte longer, so
// the text always ends in a terminator.
constexpr Int32 kVersionTextSize = 8;
// ReadString's limit when the header selects UTF-8 strings. ReadString's stack buffer is sized
// from this larger limit.
constexpr Int32 kUtf8StringLimit = 1024;
constexpr Int32 kTextStringLimit = 256;
constexpr Int32 kInt32Max = std::numeric_limits<Int32>::max();

// These file error codes as Int32, so the block readers can return them as results next to the
// RESULT_ codes, as ProgressCheck does with the reader's error.
constexpr Int32 kWrongValue = static_cast<Int32>(FILEERROR::WRONG_VALUE);
constexpr Int32 kFileEnd = static_cast<Int32>(FILEERROR::FILE_END);
constexpr Int32 kReadError = static_cast<Int32>(FILEERROR::READ);
constexpr Int32 kNoMemory = static_cast<Int32>(FILEERROR::OUTOFMEMORY);

// The four earliest versions get a name as well as the too-old flag, so versionText can still show
// them. Any version not listed gives nullptr, which ReadHeader reports as unknown.
const char* VersionName(Int32 version, Bool* tooOld) {
  *tooOld = false;
  switch (version) {
    case 20000: *tooOld = true; return "2.00";
    case 20001: *tooOld = true; return "2.01";
    case 20005: *tooOld = true; return "2.05";
    case 20006: *tooOld = true; return "2.06";
    case FILE_VERSION_210: return "2.10";
    case FILE_VERSION_211: return "2.11";
    case FILE_VERSION_212: return "2.12";
    case FILE_VERSION_213: return "2.13";
    case FILE_VERSION_220: return "2.20";
    case FILE_VERSION_250: return "2.50";
    default: return nullptr;
  }
}

// A record array of `count` zero-filled slots; records are constructed as they are read.
// Arrays whose every record is written whole as it is read need no zero-fill (`clear` off).
// No array for no records.
template <typename T>
Bool AllocRecords(T*& records, Int32 count, Bool clear = true) {
  // A count of zero or less leaves `records` as it was and reports success, so a block with no
  // records allocates nothing.
  if (count <= 0) return true;
  const Int bytes = static_cast<Int>(sizeof(T)) * count;
  // With `clear` set, slots that were never constructed hold zeros. FreeRecords destroys only the
  // first `count` records, whatever the allocation holds.
  records = static_cast<T*>(clear ? HostAllocClear(bytes, __FILE__, __LINE__) : HostAlloc(bytes, __FILE__, __LINE__));
  return records != nullptr;
}

// Constructs the next record and counts it at once, so that a failure in the middle of the
// record still frees what it holds.
template <typename T>
T& NewRecord(T* records, Int32& count) {
  // The slot must already be allocated. Each caller allocates the file's count and constructs at
  // most that many records, one per loop pass.
  T* record = new (&records[count]) T();
  ++count;
  return *record;
}

template <typename T>
void FreeRecords(T*& records, Int32 count) {
  // `count` is the number of records constructed, which can be fewer than were allocated when a
  // load stops in the middle of a block.
  if (!records) return;
  // Records with no destructor work skip the loop and are simply freed.
  if constexpr (!std::is_trivially_destructible_v<T>) {
    for (Int32 i = 0; i < count; ++i) records[i].~T();
  }
  HostFree(records);
}

// "wood.jpg" gives "wood" and "jpg"; a name without a suffix gives the name and "".
void SplitFileName(const String& fileName, String& name, String& suffix) {
  const Filename file(fileName);
  // The copy has its suffix cleared, so its file string is the name alone, while the untouched
  // original still gives the suffix.
  Filename bare(file);
  bare.ClearSuffix();
  name = bare.GetFileString();
  suffix = file.GetSuffix();
}

// The file codes 0, 1 and 2 map to parallel, omni and spot; any other code becomes omni rather
// than failing the load.
Int32 MapLightType(Int32 fileType) {
  switch (fileType) {
    case 0: return LIGHT_TYPE_PARALLEL;
    case 1: return LIGHT_TYPE_OMNI;
    case 2: return LIGHT_TYPE_SPOT;
    default: return LIGHT_TYPE_OMNI;
  }
}

// ReadElements sets classFlag for non-instance elements whose class has one of these types.
// Classes from files before FILE_VERSION_212 have type -1, which never matches.
Bool IsClassWithFlag(Int32 type) { return type == 4 || type == 5 || type == 44; }
// A non-instance element whose class has this type is marked hasLight.
constexpr Int32 kLightClassType = 7;

}  // namespace

// ---- life cycle -------------------------------------------------------------------------

cLoader::cLoader(BaseFile* aFile, cParameters* aOptions) : options(aOptions), file(aFile), reader(aFile) {}

// The destructor can run after a load has stopped anywhere: each array is freed using the count of
// records actually constructed, and ReleaseGeometry returns the geometry's charge to the
// allowance.
cLoader::~cLoader() {
  if (file) file->Close();
  if (textureData) {
    // Texture slots hold data only for records that reached their data read; the other slots of
    // the cleared array are zero.
    for (Int32 i = 0; i < textureCount; ++i) HostFree(textureData[i]);
    HostFree(textureData);
  }
  FreeRecords(shaders, shaderCount);
  FreeRecords(textures, textureCount);
  FreeRecords(internalShaders, internalShaderCount);
  // The entries of the parameter blocks go with the pool.
  HostFree(c4dShaders);
  HostFree(c4dShaderBlocks);
  FreeRecords(classes, classCount);
  FreeRecords(stories, storyCount);
  FreeRecords(layers, layerCount);
  FreeRecords(elements, elementCount);
  ReleaseGeometry();
  FreeRecords(lights, lightCount);
  FreeRecords(cameraSets, cameraSetCount);
  FreeRecords(cameras, cameraCount);
  HostFree(work);
}

// ---- entry points -----------------------------------------------------------------------

Bool cLoader::IdentifyFile(const Filename& name, const void* firstBytes, Int byteCount) {
  // The suffix is checked first. A buffer shorter than the seven compared bytes, or a null one, is
  // never matched.
  if (!name.CheckSuffix(String("KOVEX"))) return false;
  return firstBytes && byteCount >= kMagicCompared && std::memcmp(firstBytes, kMagic, kMagicCompared) == 0;
}

// Reads the header and then the counts. The header's version sets the trailer length, so this
// order is needed.
Int32 cLoader::ReadInfo() {
  if (!options->fileName.CheckSuffix(String("KOVEX"))) return RESULT_ERR_NOT_KOVEX;
  // The allowance is sized from the file length before any record is charged against it.
  fileLength = reader.GetLength();
  allowance.SetFileLength(fileLength);
  if (fileLength == 0) return RESULT_ERR_EMPTY_FILE;
  filePosition = 0;
  // The header is read from the start. The reader then goes back to 0 so that a later body read
  // also starts at the header.
  reader.Seek(0);
  const Int32 code = ReadHeader();
  reader.Seek(0);
  if (code != RESULT_OK) return code;
  // Any count that cannot be read fails the call; the counts are logged in either case.
  return ReadCounts(true) == 0 ? RESULT_OK : RESULT_ERR_COUNTS;
}

Int32 cLoader::LoadFile() {
  // A second call returns the first call's result without reading the file again.
  if (bodyRead) return bodyResult;
  fileLength = reader.GetLength();
  allowance.SetFileLength(fileLength);
  if (fileLength == 0) return RESULT_ERR_EMPTY_FILE;
  StatusSetText(GeLoadString(IDS_STATUS_READ_COUNTS));
  // ReadCounts sets the trailer length from `version`, which an earlier header read (ReadInfo) has
  // set.
  if (ReadCounts(false) != 0) return RESULT_ERR_COUNTS;
  StatusClear();
  StatusReset();
  StatusSetText(GeLoadString(IDS_STATUS_READ_FILE));
  // Set before ReadBody runs, so a failed body read is also answered from bodyResult and never
  // read again.
  bodyRead = true;
  bodyResult = ReadBody();
  StatusClear();
  StatusReset();
  return bodyResult;
}

// ---- header and counts ------------------------------------------------------------------

Int32 cLoader::ReadHeader() {
  EnterBlock("Header");
  // The magic and the header text are not checked here: a short read shows in the error check at
  // the end of ReadHeader.
  reader.ReadBytes(magic, sizeof(magic));
  reader.ReadBytes(headerText, sizeof(headerText));
  // Without a version nothing after it can be read in the right layout, so this is the only read
  // that returns at once.
  if (!reader.ReadInt32(&version)) {
    reader.SetError(FILEERROR::WRONG_VALUE);
    return RESULT_ERR_HEADER;
  }
  Bool tooOld = false;
  const char* name = VersionName(version, &tooOld);
  versionText = String(name ? name : "Unknown");
  // Checked before the unknown case, because the old versions have a name.
  if (tooOld) return RESULT_ERR_VERSION_TOO_OLD;
  if (!name) return RESULT_ERR_VERSION_UNKNOWN;

  // The two header texts are always read under the larger limit.
  utf8Strings = true;
  // Passing false keeps these texts out of the allowance.
  headerTextA = ReadString(false);
  infoText = ReadString(false);
  // From FILE_VERSION_213 an 8-byte text replaces the name from VersionName. A short read marks an
  // error, but the partial text is still kept.
  if (version >= FILE_VERSION_213) {
    char text[kVersionTextSize + 1] = {};
    if (reader.ReadBytes(text, kVersionTextSize) != kVersionTextSize) reader.SetError(FILEERROR::WRONG_VALUE);
    versionText = StrFromUtf8(text);
  }
  doublePrecision = ReadBool();
  headerFlagA = ReadBool();
  // From here on, this flag sets both the string limit and the decoding of every text read.
  utf8Strings = ReadBool();
  unitCode = ReadInt32();
  unitFactor = ReadReal("unit factor");
  headerFlagB = ReadBool();
  if (version >= FILE_VERSION_211) infoNumber = ReadInt32();
  // Any read in the header that marked the file's error turns into a header error here.
  return reader.GetError() == FILEERROR::NONE ? RESULT_OK : RESULT_ERR_HEADER;
}

Int32 cLoader::ReadCounts(Bool log) {
  // Example: a 1000-byte file of version FILE_VERSION_250 has its 15 counts from byte 940. An
  // older file has 13 counts from byte 948, and the C4D shader and camera set slots are not read.
  const Bool longTrailer = version >= FILE_VERSION_220;
  const Int64 trailerStart = fileLength - (longTrailer ? kLongTrailer : kShortTrailer);
  Int32 failed = 0;
  // A file shorter than its trailer cannot be placed, so every count is counted as failed.
  const Bool placed = trailerStart >= 0 && reader.Seek(trailerStart);
  for (Int32 i = 0; i < FILE_COUNT_TOTAL; ++i) {
    // The short trailer has no slot for these two counts, so reading moves on to the next slot.
    if (!longTrailer && (i == COUNT_C4D_SHADERS || i == COUNT_CAMERA_SETS)) continue;
    if (!placed || !reader.ReadInt32(&fileCounts[i])) {
      reader.SetError(FILEERROR::WRONG_VALUE);
      ++failed;
    }
  }
  if (log) LogCounts();
  // Goes back to the start so that a body read begins at the header.
  reader.Seek(0);
  filePosition = 0;
  return failed;
}

void cLoader::LogCounts() const {
  // One format per count index: the order must follow the COUNT_ indices.
  static constexpr const char* kCountFormats[FILE_COUNT_TOTAL] = {
      "Loader: Shader cnt:               %d", "Loader: Texture cnt:              %d",
      "Loader: Shader Internal cnt:      %d", "Loader: Shader C4D cnt:           %d",
      "Loader: Class cnt:                %d", "Loader: Story cnt:                %d",
      "Loader: Layer cnt:                %d", "Loader: Element cnt:              %d",
      "Loader: Point cnt:                %d", "Loader: Uvw cnt:                  %d",
      "Loader: Normal cnt:               %d", "Loader: Polygon cnt:              %d",
      "Loader: Light cnt:                %d", "Loader: CameraSet cnt:            %d",
      "Loader: Camera cnt:               %d",
  };
  ConsolePrintf("Binary file version: %s", StrUtf8(versionText).Get());
  ConsolePrintf("%s", kLine55Dashes);
  ConsolePrintf("Filename:  %s", StrUtf8(options->fileName.GetFileString()).Get());
  ConsolePrintf("%s", kLine55Dashes);
  for (Int32 i = 0; i < FILE_COUNT_TOTAL; ++i) {
    ConsolePrintf(kCountFormats[i], fileCounts[i]);
  }
  ConsolePrintf("%s", kLine55Dashes);
}

// ---- body -------------------------------------------------------------------------------

Int32 cLoader::ReadBody() {
  reader.Seek(0);
  // The header is read again so that the reader stands at the first body byte. Any header failure
  // is reported as an unknown version.
  if (ReadHeader() != RESULT_OK) return RESULT_ERR_VERSION_UNKNOWN;
  if (reader.GetError() != FILEERROR::NONE) return static_cast<Int32>(reader.GetError());

  EnterBlock("Bounding box");
  const Float scale = options->userScale;
  boundsMin = ReadVector("minimum", scale);
  boundsMax = ReadVector("maximum", scale);
  // The midpoint of the bounds: a minimum of (0,0,0) and a maximum of (2,4,6) give (1,2,3).
  origin = Vector((boundsMin.x + boundsMax.x) / 2, (boundsMin.y + boundsMax.y) / 2,
                  (boundsMin.z + boundsMax.z) / 2);
  // Two large finite bounds can add up to infinity even though each one passed its own check.
  CheckFinite(origin, "centre");
  if (Int32 code = ProgressCheck()) return code;

  sceneNumber = ReadInt32();
  // Only files from FILE_VERSION_220 carry a material mode.
  if (version >= FILE_VERSION_220) materialMode = ReadInt32();

  using Step = Int32 (cLoader::*)();
  // These blocks come in this order in the file; the loop stops at the first nonzero code.
  static constexpr Step kSteps[] = {
      &cLoader::ReadShaders, &cLoader::ReadTextures, &cLoader::ReadInternalShaders,
      &cLoader::ReadC4dShaders, &cLoader::ReadClasses, &cLoader::ReadStories,
      &cLoader::ReadLayers, &cLoader::ReadElements,
  };
  for (Step step : kSteps) {
    if (Int32 code = (this->*step)()) return code;
  }
  // No host helper outlives the geometry's reading, whatever its outcome.
  struct StopFaultIn {
    // The destructor runs on every return below, ending the host helpers that ReadPoints and
    // GrowGeometry start.
    ~StopFaultIn() { HostFaultInStop(); }
  } stopFaultIn;
  // Points come before the blocks that index them: polygons, and the lights and cameras of older
  // versions.
  if (Int32 code = ReadPoints()) return code;
  if (Int32 code = ReadUvws()) return code;
  // The uvw block comes before the normals in the file, so the skip must follow ReadUvws.
  if (Int32 code = SkipNormals()) return code;
  if (Int32 code = ReadPolygons()) return code;
  if (Int32 code = ReadLights()) return code;
  if (Int32 code = ReadCameraSets()) return code;
  if (Int32 code = ReadCameras()) return code;
  // The geometry loops do not check after their last records, so the reader's error is taken up
  // here.
  const Int32 code = static_cast<Int32>(reader.GetError());
  // Unread bytes before the trailer are reported only for a load that succeeded.
  if (code == RESULT_OK) WarnUnreadBytes();
  return code;
}

void cLoader::ReleaseGeometry() {
  // The helpers are stopped before the arrays they work on are freed.
  HostFaultInStop();
  HostFree(points);
  HostFree(uvws);
  HostFree(polygons);
  // geometryBytes holds the point charge and every growth of the uvw and polygon arrays, so
  // returning it gives back all the geometry's charge.
  allowance.Give(geometryBytes);
  geometryBytes = 0;
  pointCount = uvwCount = polygonCount = 0;
  uvwCapacity = polygonCapacity = 0;
}

Int32 cLoader::ProgressCheck() {
  // An error recorded by an earlier read takes precedence over cancelling and over the position
  // test.
  if (reader.GetError() != FILEERROR::NONE) return static_cast<Int32>(reader.GetError());
  if (CheckUserCancel()) return RESULT_FILE_USERBREAK;
  filePosition = reader.GetPosition();
  // A body that reaches into the shortest trailer has read counts as data. Example: in a 1000-byte
  // file, any position past 948 ends the load.
  if (filePosition > fileLength - kShortTrailer) return kFileEnd;
  // The bar is a percentage of the file: position 500 of 1000 shows 50.
  StatusSetBar(static_cast<Int32>(static_cast<Float>(filePosition) / static_cast<Float>(fileLength) * 100.0));
  return RESULT_OK;
}

Int32 cLoader::ReadShaders() {
  EnterBlock("Shader");
  const Int32 count = fileCounts[COUNT_SHADERS];
  // The smallest record is a name length, the value and the kind (three Int32s, 12 bytes) plus
  // three Reals.
  if (Int32 code = CheckCount(count, 12 + 3 * RealSize(), sizeof(ShaderRecord))) return code;
  if (!AllocRecords(shaders, count)) return kNoMemory;
  for (Int32 i = 0; i < count; ++i) {
    // recordNumber names the record in Reject's messages.
    recordNumber = i;
    ShaderRecord& shader = NewRecord(shaders, shaderCount);
    shader.name = ReadString();
    shader.value = ReadInt32();
    shader.kind = ReadInt32();
    shader.shaderValueA = ReadReal("colour x");
    shader.shaderValueB = ReadReal("colour y");
    shader.shaderValueC = ReadReal("colour z");
    // Only kinds 0 to 3 are tallied, and only kind 1 tracks the largest value. Other kinds are
    // kept without a tally.
    switch (shader.kind) {
      case 0: ++shaderKind0Count; break;
      case 1:
        ++shaderKind1Count;
        shaderKind1Max = std::max(shaderKind1Max, shader.value);
        break;
      case 2: ++shaderKind2Count; break;
      case 3: ++shaderKind3Count; break;
      default: break;
    }
  }
  return ProgressCheck();
}

Int32 cLoader::ReadTextures() {
  EnterBlock("Texture");
  const Int32 count = fileCounts[COUNT_TEXTURES];
  // The smallest record is the 32-byte name, the file-name length and the data size. Each record
  // is charged with its pointer slot in textureData.
  if (Int32 code = CheckCount(count, kTextureNameSize + 8, sizeof(TextureRecord) + sizeof(UChar*))) return code;
  if (!AllocRecords(textures, count) || !AllocRecords(textureData, count)) return kNoMemory;
  for (Int32 i = 0; i < count; ++i) {
    recordNumber = i;
    TextureRecord& texture = NewRecord(textures, textureCount);
    texture.name = ReadString(kTextureNameSize);
    texture.file = ReadString();
    SplitFileName(texture.file, texture.baseName, texture.suffix);
    // The two strings that SplitFileName makes are held in the record, so they are charged as
    // well.
    const Int64 nameBytes =
        cAllowance::StringBytes(texture.baseName.GetLength()) + cAllowance::StringBytes(texture.suffix.GetLength());
    if (Int32 code = TakeMemory(nameBytes)) return code;
    texture.dataSize = ReadUInt32();
    // A texture with no data keeps the zero slot of the cleared array.
    if (texture.dataSize == 0) continue;
    // The size is checked against the bytes left before any memory is taken, so a damaged size
    // cannot ask for a large buffer. Example: 5000 bytes claimed with 1200 left is rejected.
    if (static_cast<Int64>(texture.dataSize) > BytesLeft()) {
      return Reject(kReadError, "texture data of %u bytes, the file has %lld left", texture.dataSize,
                    static_cast<long long>(std::max<Int64>(0, BytesLeft())));
    }
    if (Int32 code = TakeMemory(texture.dataSize)) return code;
    textureData[i] = static_cast<UChar*>(HostAlloc(static_cast<Int>(texture.dataSize), __FILE__, __LINE__));
    if (!textureData[i]) return kNoMemory;
    // A short read of the data is a read error.
    if (reader.ReadBytes(textureData[i], texture.dataSize) != static_cast<Int64>(texture.dataSize)) return kReadError;
  }
  return ProgressCheck();
}

Int32 cLoader::ReadInternalShaders() {
  EnterBlock("Internal shader");
  const Int32 count = fileCounts[COUNT_INTERNAL_SHADERS];
  // The smallest record is two false Bools: no texture and no surface.
  if (Int32 code = CheckCount(count, 2, sizeof(InternalShaderRecord))) return code;
  if (!AllocRecords(internalShaders, count)) return kNoMemory;
  for (Int32 i = 0; i < count; ++i) {
    recordNumber = i;
    InternalShaderRecord& shader = NewRecord(internalShaders, internalShaderCount);
    shader.hasTexture = ReadBool();
    if (shader.hasTexture) {
      shader.textureFile = ReadString();
      // The angle is scaled by kDegree, checked for finiteness, and only then negated.
      shader.textureAngle = -ReadReal("texture angle", kDegree);
      shader.textureWidth = ReadReal("texture width");
      shader.textureHeight = ReadReal("texture height");
      shader.textureFlagA = ReadBool();
      shader.textureFlagB = ReadBool();
      // Mirror flags exist only from FILE_VERSION_211.
      if (version >= FILE_VERSION_211) {
        shader.mirrorX = ReadBool();
        shader.mirrorY = ReadBool();
      }
    }
    shader.hasSurface = ReadBool();
    if (shader.hasSurface) {
      shader.surfaceA = ReadReal("transparency");
      shader.surfaceB = ReadReal("surface value");
      for (Float& value : shader.surfaceValues) value = ReadReal("surface values");
    }
  }
  return ProgressCheck();
}

Int32 cLoader::ReadC4dShaders() {
  EnterBlock("C4D shader");
  const Int32 count = fileCounts[COUNT_C4D_SHADERS];
  // C4D shader i takes the name of shader i.
  if (count > shaderCount) return Reject(kWrongValue, "%d C4D shaders for %d shaders", count, shaderCount);
  // The smallest record is the block's entry count. Each record is charged for a shader record and
  // a parameter block.
  if (Int32 code = CheckCount(count, 4, sizeof(C4dShaderRecord) + sizeof(ParamBlock))) return code;
  if (!AllocRecords(c4dShaders, count) || !AllocRecords(c4dShaderBlocks, count)) return kNoMemory;
  // The block's name and tag are the library's: they are added to its copy (cLibraryBlocks).
  for (Int32 i = 0; i < count; ++i) {
    recordNumber = i;
    // The block's entries come from the pool, so a block left half read needs no freeing of its
    // own.
    ParamBlock& block = c4dShaderBlocks[c4dShaderCount++];
    if (Int32 code = ReadParamBlock(block)) return code;
  }
  return ProgressCheck();
}

Int32 cLoader::ReadClasses() {
  EnterBlock("Class");
  // From FILE_VERSION_212, each class record starts with its type, so the smallest record grows
  // from 4 to 8 bytes.
  const Bool typed = version >= FILE_VERSION_212;
  const Int32 count = fileCounts[COUNT_CLASSES];
  if (Int32 code = CheckCount(count, typed ? 8 : 4, sizeof(ClassRecord))) return code;
  if (!AllocRecords(classes, count)) return kNoMemory;
  for (Int32 i = 0; i < count; ++i) {
    recordNumber = i;
    ClassRecord& record = NewRecord(classes, classCount);
    // Untyped versions get -1, which matches no class type.
    record.type = typed ? ReadInt32() : -1;
    record.name = ReadString();
  }
  return ProgressCheck();
}

Int32 cLoader::ReadStories() {
  EnterBlock("Story");
  const Int32 count = fileCounts[COUNT_STORIES];
  // The smallest record is the number and the name length plus two Reals.
  if (Int32 code = CheckCount(count, 8 + 2 * RealSize(), sizeof(StoryRecord))) return code;
  if (!AllocRecords(stories, count)) return kNoMemory;
  for (Int32 i = 0; i < count; ++i) {
    recordNumber = i;
    StoryRecord& story = NewRecord(stories, storyCount);
    story.number = ReadInt32();
    story.name = ReadString();
    story.level = ReadReal("level");
    story.height = ReadReal("height");
  }
  return ProgressCheck();
}

Int32 cLoader::ReadLayers() {
  EnterBlock("Layer");
  const Int32 count = fileCounts[COUNT_LAYERS];
  // Each record is only a name, so the smallest record is its length.
  if (Int32 code = CheckCount(count, 4, sizeof(LayerRecord))) return code;
  if (!AllocRecords(layers, count)) return kNoMemory;
  for (Int32 i = 0; i < count; ++i) {
    recordNumber = i;
    NewRecord(layers, layerCount).name = ReadString();
  }
  return ProgressCheck();
}

Int32 cLoader::ReadElements() {
  EnterBlock("Element");
  // From FILE_VERSION_250 the name follows the indices. Versions 2.11 to 2.20 carry it at the end
  // of the instance data instead.
  const Bool named = version >= FILE_VERSION_250;
  const Bool namedInstance = version >= FILE_VERSION_211 && version <= FILE_VERSION_220;
  const Float scale = options->userScale;
  const Int32 count = fileCounts[COUNT_ELEMENTS];
  // The smallest record is three indices and the instance flag (13 bytes), plus a name length when
  // names follow the indices.
  if (Int32 code = CheckCount(count, 13 + (named ? 4 : 0), sizeof(ElementRecord))) return code;
  // What the index tables will hold for the elements: a file whose tables could not be made
  // is refused here rather than after the options and instance dialogs.
  if (!allowance.Reserve(count * cMemory::BytesPerElement())) return RejectMemory();
  if (!AllocRecords(elements, count)) return kNoMemory;
  for (Int32 i = 0; i < count; ++i) {
    recordNumber = i;
    ElementRecord& element = NewRecord(elements, elementCount);
    // An element starts in no instance group.
    element.instanceGroup = -1;
    element.layerIndex = ReadInt32();
    element.classIndex = ReadInt32();
    element.storyIndex = ReadInt32();
    if (named) element.name = ReadString();
    element.isInstance = ReadBool();
    if (element.isInstance) {
      element.baseName = ReadString();
      element.position.x = ReadReal("position x", scale);
      // The file's y goes into z and its z into y: file values (1,2,3) are stored as (1,3,2).
      element.position.z = ReadReal("position y", scale);
      element.position.y = ReadReal("position z", scale);
      element.angle = ReadReal("angle", kDegree);
      element.sizeA = ReadReal("size A", scale);
      element.sizeB = ReadReal("size B", scale);
      element.mirrored = ReadBool();
      element.baseSizeA = ReadReal("base size A", scale);
      element.baseSizeB = ReadReal("base size B", scale);
      element.height = ReadReal("height", scale);
      element.baseHeight = ReadReal("base height", scale);
      if (namedInstance) element.name = ReadString();
      // Before FILE_VERSION_220 the flag is not in the file and is taken as true.
      element.instanceFlag = version >= FILE_VERSION_220 ? ReadBool() : true;
    }
    // The indices are checked against blocks that are already read. The class check must pass
    // before classes[element.classIndex] is used below.
    if (Int32 code = CheckIndex(element.layerIndex, layerCount, "layer")) return code;
    if (Int32 code = CheckIndex(element.classIndex, classCount, "class")) return code;
    if (Int32 code = CheckIndex(element.storyIndex, storyCount, "story")) return code;
    // Only non-instance elements take their flags from their class type.
    if (!element.isInstance) {
      const Int32 classType = classes[element.classIndex].type;
      element.classFlag = IsClassWithFlag(classType);
      element.hasLight = classType == kLightClassType;
    }
  }
  return ProgressCheck();
}

Int32 cLoader::ReadPoints() {
  EnterBlock("Point");
  const Int32 count = fileCounts[COUNT_POINTS];
  if (Int32 code = CheckCount(count, 3 * RealSize(), sizeof(Vector))) return code;
  // No zero-fill is needed: each point slot is written before pointCount counts it.
  if (!AllocRecords(points, count, false)) return kNoMemory;
  // The points were charged by CheckCount; adding them to geometryBytes lets ReleaseGeometry give
  // that charge back.
  if (count > 0) geometryBytes += static_cast<Int64>(count) * static_cast<Int64>(sizeof(Vector));
  // The helper range is the whole array. StopFaultIn and GrowGeometry end it before the array is
  // freed or moved.
  HostFaultInAhead(points, static_cast<Int64>(count) * static_cast<Int64>(sizeof(Vector)));
  const Float scale = options->userScale;
  for (Int32 i = 0; i < count; ++i) {
    if (i % kProgressStep == 0) {
      if (Int32 code = ProgressCheck()) return code;
    }
    points[i] = ReadVector() * scale;
    // A non-finite point is still stored. CheckFinite marks the error, and the next ProgressCheck
    // ends the load.
    if (!IsFinite(points[i])) {
      recordNumber = i;
      CheckFinite(points[i], "point");
    }
    // pointCount counts the points written and is the range that later point indices are checked
    // against.
    ++pointCount;
  }
  return RESULT_OK;
}

// The import does not use normals: their bytes are passed over and counted, and a damaged
// normal costs the scene nothing.
Int32 cLoader::SkipNormals() {
  EnterBlock("Normal");
  const Int32 count = fileCounts[COUNT_NORMALS];
  // No record size is given: the normals are not kept.
  if (Int32 code = CheckCount(count, 3 * RealSize())) return code;
  if (count == 0) return RESULT_OK;
  // A previous error ends the load before the skip.
  if (Int32 code = ProgressCheck()) return code;
  reader.Skip(static_cast<Int64>(count) * 3 * RealSize());
  // normalCount records how many normals were passed over.
  normalCount = count;
  return RESULT_OK;
}

Int32 cLoader::ReadUvws() {
  EnterBlock("Uvw");
  const Int32 count = fileCounts[COUNT_UVWS];
  // The smallest record is its corner count. The uvw records are charged as their array grows, not
  // here.
  if (Int32 code = CheckCount(count, 4)) return code;
  // Before the first growth, the capacity holds the file's count. Example: 250 records make a
  // first array of 250 + kGrowStep slots.
  uvwCapacity = count;
  const Float scale = options->uvwScale;
  // The v coordinate is stored negated.
  auto readCorner = [&]() {
    const Float u = ReadReal("u", scale);
    return UvwCorner{u, -ReadReal("v", scale)};
  };
  for (Int32 i = 0; i < count; ++i) {
    if (i % kProgressStep == 0) {
      if (Int32 code = ProgressCheck()) return code;
    }
    recordNumber = i;
    const Int32 corners = ReadInt32();
    if (corners < 0) return Reject(kWrongValue, "negative corner count %d", corners);
    // Records of fewer than three corners are read past so the position stays right, and are then
    // dropped.
    if (corners < 3) {
      for (Int32 c = 0; c < corners; ++c) readCorner();
      continue;
    }
    if (corners <= MAX_RECORD_CORNERS) {
      // Triangles and quadrangles go straight into their record.
      UvwRecord* record = AppendUvw();
      if (!record) return GrowthFailure();
      record->cornerCount = corners;
      for (Int32 c = 0; c < corners; ++c) record->corners[c] = readCorner();
      // Records are not zero-filled, so a triangle's unused fourth corner is written here.
      if (corners == 3) record->corners[3] = UvwCorner{0.0, 0.0};
      continue;
    }
    // The corners' bytes are checked against what is left before the work buffer grows, so a
    // damaged count cannot ask for a large buffer.
    const Int64 bytes = static_cast<Int64>(corners) * 2 * RealSize();
    if (bytes > BytesLeft()) {
      return Reject(kFileEnd, "%d corners need %lld bytes, the file has %lld left", corners,
                    static_cast<long long>(bytes), static_cast<long long>(std::max<Int64>(0, BytesLeft())));
    }
    if (!ReserveWork(static_cast<Int64>(corners) * static_cast<Int64>(sizeof(UvwCorner)))) return GrowthFailure();
    // The work buffer is shared with ReadPolygons and keeps its size between records.
    UvwCorner* list = static_cast<UvwCorner*>(work);
    for (Int32 c = 0; c < corners; ++c) list[c] = readCorner();
    // A fan of triangles around the first corner.
    for (Int32 k = 2; k < corners; ++k) {
      UvwRecord* record = AppendUvw();
      if (!record) return GrowthFailure();
      record->cornerCount = 3;
      record->corners[0] = list[0];
      record->corners[1] = list[k - 1];
      record->corners[2] = list[k];
      record->corners[3] = UvwCorner{0.0, 0.0};
    }
  }
  return RESULT_OK;
}

Int32 cLoader::ReadPolygons() {
  EnterBlock("Polygon");
  const Int32 count = fileCounts[COUNT_POLYGONS];
  // The smallest record is the shader index, the element index and the corner count.
  if (Int32 code = CheckCount(count, 12)) return code;
  polygonCapacity = count;
  for (Int32 i = 0; i < count; ++i) {
    if (i % kProgressStep == 0) {
      if (Int32 code = ProgressCheck()) return code;
    }
    recordNumber = i;
    const Int32 shaderIndex = ReadInt32();
    const Int32 elementIndex = ReadInt32();
    const Int32 corners = ReadInt32();
    if (corners < 0) return Reject(kWrongValue, "negative corner count %d", corners);
    // Short corner lists use this stack array; longer ones use the work buffer after their bytes
    // have been checked.
    Int32 quad[MAX_RECORD_CORNERS];
    Int32* list = quad;
    if (corners > MAX_RECORD_CORNERS) {
      const Int64 bytes = static_cast<Int64>(corners) * 4;
      if (bytes > BytesLeft()) {
        return Reject(kFileEnd, "%d corners need %lld bytes, the file has %lld left", corners,
                      static_cast<long long>(bytes), static_cast<long long>(std::max<Int64>(0, BytesLeft())));
      }
      if (!ReserveWork(bytes)) return GrowthFailure();
      list = static_cast<Int32*>(work);
    }
    // Every corner is read before anything is checked or dropped, so a dropped polygon still moves
    // the reader past its bytes.
    for (Int32 c = 0; c < corners; ++c) list[c] = ReadInt32();
    // Polygons of fewer than three corners are dropped without checking their indices.
    if (corners < 3) continue;

    if (Int32 code = CheckIndex(shaderIndex, shaderCount, "shader")) return code;
    if (Int32 code = CheckIndex(elementIndex, elementCount, "element")) return code;
    for (Int32 c = 0; c < corners; ++c) {
      // pointCount counts only the points actually read, so each index points at a written point.
      if (Int32 code = CheckIndex(list[c], pointCount, "point")) return code;
    }
    const Bool fan = corners > MAX_RECORD_CORNERS;
    const Int32 records = fan ? corners - 2 : 1;
    // Example: six corners make a fan of 4 triangles and 12 corners. A polygon within the record
    // limit makes 1 record with its own corner count.
    const Int64 recordCorners = fan ? 3 * static_cast<Int64>(records) : corners;
    // Checked before anything is added, so the running total and each per-record tally below stay
    // within an Int32.
    if (cornerCount > kInt32Max - recordCorners) return Reject(kWrongValue, "more corners than the reader can count");

    if (!fan) {
      PolygonRecord* record = AppendPolygon();
      if (!record) return GrowthFailure();
      record->shaderIndex = shaderIndex;
      record->elementIndex = elementIndex;
      record->cornerCount = corners;
      std::copy(list, list + corners, record->pointIndices);
      // A triangle's fourth index is set to 0 because records are not zero-filled.
      if (corners == 3) record->pointIndices[3] = 0;
    } else {
      for (Int32 k = 2; k < corners; ++k) {
        PolygonRecord* record = AppendPolygon();
        if (!record) return GrowthFailure();
        record->shaderIndex = shaderIndex;
        record->elementIndex = elementIndex;
        record->cornerCount = 3;
        record->pointIndices[0] = list[0];
        record->pointIndices[1] = list[k - 1];
        record->pointIndices[2] = list[k];
        record->pointIndices[3] = 0;
        ++fanTriangleCount;
      }
    }
    // The element's class, story and layer indices were checked in ReadElements, so the tallies
    // below stay in range.
    ElementRecord& element = elements[elementIndex];
    // Within the loader's total, which the check above keeps within an Int32.
    auto add = [&](auto& record) {
      record.polygonCount += records;
      record.cornerCount += static_cast<Int32>(recordCorners);
    };
    add(element);
    add(shaders[shaderIndex]);
    add(classes[element.classIndex]);
    add(stories[element.storyIndex]);
    add(layers[element.layerIndex]);
    cornerCount += static_cast<Int32>(recordCorners);
  }
  return RESULT_OK;
}

Int32 cLoader::ReadLights() {
  EnterBlock("Light");
  // From FILE_VERSION_220 a light carries its element, number, three vectors and a parameter
  // block. Older lights take position, colour and target from the point array.
  const Bool placed = version >= FILE_VERSION_220;
  const Int32 count = fileCounts[COUNT_LIGHTS];
  // Placed: six Int32s (element, type, name length, number, shadow type, block count) and 17 Reals
  // (three vectors and eight values). Older: eight Int32s and the eight values.
  if (Int32 code = CheckCount(count, placed ? 24 + 17 * RealSize() : 32 + 8 * RealSize(), sizeof(LightRecord)))
    return code;
  if (!AllocRecords(lights, count)) return kNoMemory;
  const Float scale = options->userScale;
  for (Int32 i = 0; i < count; ++i) {
    recordNumber = i;
    LightRecord& light = NewRecord(lights, lightCount);
    light.instanceGroup = -1;
    light.elementIndex = placed ? ReadInt32() : -1;
    light.lightType = MapLightType(ReadInt32());
    light.name = ReadString();
    // Older lights read their point indices in the middle of the record but check them only after
    // it, when the whole record has been passed.
    Int32 positionPoint = 0, colorPoint = 0, targetPoint = 0;
    if (placed) {
      light.lightNumber = ReadInt32();
      light.color = ReadVector("colour");
      light.position = ReadVector("position", scale);
      light.target = ReadVector("target", scale);
    } else {
      light.lightNumber = -1;
      ReadInt32();  // two values without meaning
      ReadInt32();
      positionPoint = ReadInt32();
      colorPoint = ReadInt32();
    }
    light.shadowType = ReadInt32();
    light.brightness = ReadReal("brightness");
    light.lightValueA = ReadReal("light value A", scale);
    light.innerAngle = ReadReal("inner angle", kDegree);
    light.outerAngle = ReadReal("outer angle", kDegree);
    ReadReal();  // a value without meaning
    light.lightValueB = ReadReal("light value B", scale);
    light.lightValueC = ReadReal("light value C", scale);
    light.lightValueD = ReadReal("light value D");
    if (placed) {
      if (Int32 code = ReadParamBlock(light.params)) return code;
      // -1 means the light belongs to no element. Otherwise the element it names is marked as
      // having a light.
      if (Int32 code = CheckIndex(light.elementIndex, elementCount, "element", true)) return code;
      if (light.elementIndex >= 0) elements[light.elementIndex].hasLight = true;
    } else {
      targetPoint = ReadInt32();
      if (Int32 code = CheckIndex(positionPoint, pointCount, "position point")) return code;
      if (Int32 code = CheckIndex(colorPoint, pointCount, "colour point")) return code;
      if (Int32 code = CheckIndex(targetPoint, pointCount, "target point")) return code;
      // The colour point went through the scale like every point.
      light.position = points[positionPoint];
      // If the scale is 0, the division gives a non-finite colour, which the check below rejects.
      light.color = points[colorPoint] / scale;
      light.target = points[targetPoint];
      CheckFinite(light.color, "colour");
    }
  }
  return ProgressCheck();
}

Int32 cLoader::ReadCameraSets() {
  EnterBlock("Camera set");
  const Int32 count = fileCounts[COUNT_CAMERA_SETS];
  // Each camera set is only a name, read as a String record.
  if (Int32 code = CheckCount(count, 4, sizeof(String))) return code;
  if (!AllocRecords(cameraSets, count)) return kNoMemory;
  for (Int32 i = 0; i < count; ++i) {
    recordNumber = i;
    NewRecord(cameraSets, cameraSetCount) = ReadString();
  }
  return ProgressCheck();
}

Int32 cLoader::ReadCameras() {
  EnterBlock("Camera");
  const Bool placed = version >= FILE_VERSION_220;
  const Int32 count = fileCounts[COUNT_CAMERAS];
  // Placed: name length, number, text length and set index (16 bytes) plus two vectors, field of
  // view and roll. Older: name length and two point indices plus the field of view.
  if (Int32 code = CheckCount(count, placed ? 16 + 8 * RealSize() : 12 + RealSize(), sizeof(CameraRecord))) return code;
  if (!AllocRecords(cameras, count)) return kNoMemory;
  const Float scale = options->userScale;
  for (Int32 i = 0; i < count; ++i) {
    recordNumber = i;
    CameraRecord& camera = NewRecord(cameras, cameraCount);
    camera.name = ReadString();
    if (placed) {
      camera.cameraNumber = ReadInt32();
      camera.cameraText = ReadString();
      camera.position = ReadVector("position", scale);
      camera.target = ReadVector("target", scale);
      camera.fieldOfView = ReadReal("field of view", kDegree);
      camera.roll = ReadReal("roll", kDegree);
      camera.cameraSetIndex = ReadInt32();
      // -1 means the camera is in no set. The check is against the sets already read.
      if (Int32 code = CheckIndex(camera.cameraSetIndex, cameraSetCount, "camera set", true)) return code;
    } else {
      camera.cameraNumber = -1;
      camera.cameraSetIndex = -1;
      const Int32 positionPoint = ReadInt32();
      const Int32 targetPoint = ReadInt32();
      camera.fieldOfView = ReadReal("field of view", kDegree);
      if (Int32 code = CheckIndex(positionPoint, pointCount, "position point")) return code;
      if (Int32 code = CheckIndex(targetPoint, pointCount, "target point")) return code;
      camera.position = points[positionPoint];
      camera.target = points[targetPoint];
    }
  }
  return ProgressCheck();
}

// ---- parameter blocks -------------------------------------------------------------------

Int32 cLoader::ReadParamBlock(ParamBlock& block) {
  // A count that cannot be read leaves the block empty; the marked error ends the load.
  const Int32 count = ReadInt32();
  // A negative count is rejected before any size is computed from it.
  if (count < 0) return Reject(kWrongValue, "parameter block with a negative entry count %d", count);
  // An entry is at least a name length and a value type.
  if (static_cast<Int64>(count) * 8 > BytesLeft()) {
    // Example: a count of 1000 needs at least 8000 bytes before the trailer.
    return Reject(kFileEnd, "parameter block of %d entries, the file has %lld bytes left", count,
                  static_cast<long long>(std::max<Int64>(0, BytesLeft())));
  }
  if (count == 0) return static_cast<Int32>(reader.GetError());
  const Int64 entryBytes = static_cast<Int64>(count) * static_cast<Int64>(sizeof(XmlParam));
  // The entries belong to the pool and are freed with it, not per block.
  auto* entries = static_cast<XmlParam*>(pool.Alloc(entryBytes));
  if (!entries) return PoolFailure();
  // Every entry is emptied before the block points at it, so a block left half read holds only
  // empty entries after the last one read.
  for (Int32 e = 0; e < count; ++e) entries[e] = XmlParam{"", "", "", "", "", nullptr, 0.0, 0, 0, 0, 0, 0};
  block.entries = entries;
  block.entryCount = count;
  for (Int32 e = 0; e < count; ++e) {
    XmlParam& param = entries[e];
    char name[PARAM_TEXT_SIZE];
    ReadCText(name);
    // The raw name keeps the whole text. ParseParamName gives 1 for a name it takes, 0 for one it
    // leaves, and -1 when the pool fails.
    param.rawName = pool.AddText(name, static_cast<Int64>(strlen(name)));
    const Int32 parsed = ParseParamName(name, param);
    if (!param.rawName || parsed < 0) return PoolFailure();
    // validCount counts the entries whose names parsed.
    block.validCount += parsed;
    param.valueType = ReadInt32();
    // Value types other than none, real and string are read as tables.
    switch (param.valueType) {
      case PARAM_NONE: break;
      case PARAM_REAL: param.realValue = ReadReal(); break;
      case PARAM_STRING: {
        char text[PARAM_TEXT_SIZE];
        ReadCText(text);
        param.stringValue = pool.AddText(text, static_cast<Int64>(strlen(text)));
        if (!param.stringValue) return PoolFailure();
        break;
      }
      default: {
        param.rows = ReadInt32();
        param.cols = ReadInt32();
        // A column count below 1 counts as 1: 5 rows and 0 columns give 5 cells, and 3 rows and 4
        // columns give 12. Zero or negative rows give no cells and are rejected.
        const Int64 cells = static_cast<Int64>(param.rows) * std::max<Int64>(param.cols, 1);
        if (cells <= 0 || cells > kInt32Max) {
          return Reject(kWrongValue, "parameter table of %d rows and %d columns", param.rows, param.cols);
        }
        // A cell is at least a Real of 4 bytes or a text length.
        if (cells * 4 > BytesLeft()) {
          return Reject(kFileEnd, "parameter table of %lld cells, the file has %lld bytes left",
                        static_cast<long long>(cells), static_cast<long long>(std::max<Int64>(0, BytesLeft())));
        }
        auto* table = static_cast<ParamCell*>(pool.Alloc(cells * static_cast<Int64>(sizeof(ParamCell))));
        if (!table) return PoolFailure();
        // A text table's cells are texts; the cells of any other table type are Reals.
        const Bool texts = param.valueType == PARAM_TEXT_TABLE;
        for (Int64 c = 0; c < cells; ++c) {
          if (texts) {
            char text[PARAM_TEXT_SIZE];
            ReadCText(text);
            table[c].text = pool.AddText(text, static_cast<Int64>(strlen(text)));
            if (!table[c].text) return PoolFailure();
          } else {
            table[c].real = ReadReal();
          }
        }
        param.cells = table;
        break;
      }
    }
  }
  // Reads that failed within the entries return the recorded error here.
  return static_cast<Int32>(reader.GetError());
}

Int32 cLoader::ParseParamName(const char* name, XmlParam& param) {
  maxon::BaseArray<String> parts;
  // Example: "C4D_light_color_2" splits into four parts, giving className LIGHT, paramName COLOR,
  // fullName C4D_LIGHT_COLOR and index 2.
  StrSplitToArray(StrFromUtf8(name), String("_"), parts);
  const Int count = parts.GetCount();
  // A name that does not split into three or four parts, or whose first part fails the "C4D"
  // comparison, is left as a plain entry.
  if ((count != 3 && count != 4) || !StrEqual(parts[0], String("C4D"))) return 0;

  const String prefix = parts[0].ToUpper();
  const String className = parts[1].ToUpper();
  const String paramName = parts[2].ToUpper();
  // Each name field keeps at most 63 bytes.
  auto keep = [&](const String& text) {
    char field[PARAM_NAME_SIZE];
    StrCopyUtf8(field, PARAM_NAME_SIZE, text);
    return pool.AddText(field, static_cast<Int64>(strlen(field)));
  };
  param.className = keep(className);
  param.paramName = keep(paramName);
  param.fullName = keep(prefix + String("_") + className + String("_") + paramName);
  // Any text the pool could not hold fails the whole block through PoolFailure.
  if (!param.className || !param.paramName || !param.fullName) return -1;
  if (count == 4) {
    char* digits = parts[3].GetCStringCopy(STRINGENCODING::UTF8);
    // strtol gives 0 when the fourth part has no leading digits.
    param.index = digits ? std::strtol(digits, nullptr, 10) : 0;
    HostFree(digits);
  }
  param.valid = 1;
  return 1;
}

// ---- primitive reads --------------------------------------------------------------------
// A failed read marks the file's error as wrong value and reading goes on; the next check
// between blocks ends the load.

Int32 cLoader::ReadInt32() {
  Int32 value = 0;
  if (!reader.ReadInt32(&value)) reader.SetError(FILEERROR::WRONG_VALUE);
  return value;
}

UInt32 cLoader::ReadUInt32() {
  UInt32 value = 0;
  if (!reader.ReadUInt32(&value)) reader.SetError(FILEERROR::WRONG_VALUE);
  return value;
}

Bool cLoader::ReadBool() {
  Bool value = false;
  reader.ReadBool(&value);
  return value;
}

Float cLoader::ReadReal() {
  // The header's precision flag chooses 8-byte or 4-byte Reals. A 4-byte value is widened to
  // Float.
  if (doublePrecision) {
    Float64 value = 0;
    if (!reader.ReadFloat64(&value)) reader.SetError(FILEERROR::WRONG_VALUE);
    return value;
  }
  Float32 value = 0;
  if (!reader.ReadFloat32(&value)) reader.SetError(FILEERROR::WRONG_VALUE);
  return value;
}

Vector cLoader::ReadVector() {
  // Separate statements fix the read order as x, y, z; the order in which a constructor's
  // arguments are evaluated is unspecified.
  const Float x = ReadReal();
  const Float y = ReadReal();
  const Float z = ReadReal();
  return Vector(x, y, z);
}

Float cLoader::ReadReal(const char* field, Float factor) {
  // The value as kept: a factor can carry a large finite value past the largest Real.
  const Float value = ReadReal() * factor;
  // The value is still returned. Reject marks the error, and the next check between blocks ends
  // the load.
  if (!std::isfinite(value)) Reject(kWrongValue, "%s is not a finite number", field);
  return value;
}

Vector cLoader::ReadVector(const char* field, Float factor) {
  // The factor is applied before the check, so scaling that overflows is caught as well.
  const Vector value = ReadVector() * factor;
  CheckFinite(value, field);
  return value;
}

void cLoader::CheckFinite(const Vector& value, const char* field) {
  // Only the first non-finite axis is reported, giving one message per vector.
  if (IsFinite(value)) return;
  const Float components[] = {value.x, value.y, value.z};
  static constexpr const char* kAxes[] = {"x", "y", "z"};
  for (Int i = 0; i < 3; ++i) {
    if (!std::isfinite(components[i])) {
      Reject(kWrongValue, "%s %s is not a finite number", field, kAxes[i]);
      return;
    }
  }
}

String cLoader::ReadString(Bool held) {
  // The length comes first in the file. A failed length read gives 0 and so an empty string.
  return ReadString(ReadInt32(), held);
}

String cLoader::ReadString(Int32 length, Bool held) {
  const Int32 limit = utf8Strings ? kUtf8StringLimit : kTextStringLimit;
  // Example: a length of 2000 exceeds both limits and is rejected. A length of 300 passes only
  // when UTF-8 strings are on.
  if (length < 0 || length > limit) {
    Reject(kWrongValue, "text of %d bytes, at most %d allowed", length, limit);
    return String();
  }
  if (length == 0) return String();
  // A text has at most as many characters as bytes.
  if (held && TakeMemory(cAllowance::StringBytes(length)) != RESULT_OK) return String();
  // Sized for the larger limit plus a terminator, whatever limit applies.
  char buffer[kUtf8StringLimit + 1];
  // A short read marks the error and gives an empty string.
  if (reader.ReadBytes(buffer, length) != length) {
    reader.SetError(FILEERROR::WRONG_VALUE);
    return String();
  }
  buffer[length] = 0;
  return utf8Strings ? StrFromUtf8(buffer) : String(buffer);
}

void cLoader::ReadCText(char (&text)[PARAM_TEXT_SIZE]) {
  // Emptied first, so every failure path leaves an empty text.
  text[0] = 0;
  const Int32 length = ReadInt32();
  // A length equal to PARAM_TEXT_SIZE still fits the buffer; its last byte is dropped below to
  // make room for the terminator.
  if (length < 0 || length > PARAM_TEXT_SIZE) {
    Reject(kWrongValue, "text of %d bytes, at most %d allowed", length, static_cast<Int32>(PARAM_TEXT_SIZE));
    return;
  }
  char buffer[PARAM_TEXT_SIZE];
  if (reader.ReadBytes(buffer, length) != length) {
    reader.SetError(FILEERROR::WRONG_VALUE);
    return;
  }
  // The text stops at the first zero byte or at PARAM_TEXT_SIZE - 1 bytes. Example: a full-length
  // text loses its last byte.
  const size_t kept = strnlen(buffer, std::min<size_t>(static_cast<size_t>(length), PARAM_TEXT_SIZE - 1));
  std::memcpy(text, buffer, kept);
  text[kept] = 0;
}

// ---- checks on untrusted values ---------------------------------------------------------

Int32 cLoader::Reject(Int32 code, const char* format, ...) {
  // A value read after an earlier failure is no news: the earlier failure is the cause.
  if (reader.GetError() != FILEERROR::NONE) return static_cast<Int32>(reader.GetError());
  // Messages longer than 511 characters are cut short.
  char what[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof(what), format, args);
  va_end(args);
  // A negative recordNumber gives the message without a record.
  if (recordNumber >= 0) {
    ConsolePrintf("Error: %s block, record %d: %s", blockName, recordNumber, what);
  } else {
    ConsolePrintf("Error: %s block: %s", blockName, what);
  }
  // Because of the early return above, only the first failure is logged and recorded.
  reader.SetError(static_cast<FILEERROR>(code));
  return code;
}

Int64 cLoader::BytesLeft() const {
  // These are the bytes between the reader and the start of the short trailer, and can be
  // negative. Example: a length of 1000 and a position of 900 leave 48.
  return fileLength - kShortTrailer - reader.GetPosition();
}

Int32 cLoader::CheckCount(Int32 count, Int64 smallestRecord, Int64 recordSize) {
  if (count < 0) return Reject(kWrongValue, "negative count %d", count);
  const Int64 left = BytesLeft();
  // The product is taken in Int64, so a count of a billion records of 12 bytes gives 12 billion
  // and is rejected rather than wrapping.
  if (static_cast<Int64>(count) * smallestRecord > left) {
    return Reject(kFileEnd, "%d records need at least %lld bytes, the file has %lld left", count,
                  static_cast<long long>(count * smallestRecord), static_cast<long long>(std::max<Int64>(0, left)));
  }
  // The records' memory is charged only after the file has proved long enough to hold them.
  return TakeMemory(count * recordSize);
}

Int32 cLoader::TakeMemory(Int64 bytes) {
  // A refused charge becomes a rejection that carries the allowance's own description.
  return allowance.Take(bytes) ? RESULT_OK : RejectMemory();
}

Int32 cLoader::RejectMemory() {
  char text[160];
  allowance.DescribeRefusal(text, sizeof(text));
  return Reject(kWrongValue, "the records %s", text);
}

Int32 cLoader::GrowthFailure() const {
  // A refused charge has already recorded its error through Reject, which is returned; with no
  // error recorded, the failure was the allocation's.
  return reader.GetError() != FILEERROR::NONE ? static_cast<Int32>(reader.GetError()) : kNoMemory;
}

Int32 cLoader::PoolFailure() {
  // A pool refused by its limit is reported like any refused charge; any other pool failure is out
  // of memory.
  return pool.LastFailure() == HoldResult::REFUSED ? RejectMemory() : kNoMemory;
}

void cLoader::WarnUnreadBytes() {
  // Unlike ProgressCheck, this uses the version's own trailer start. Example: a 1000-byte file of
  // version FILE_VERSION_250 read to 900 warns of 40 bytes.
  const Int64 trailerStart = fileLength - (version >= FILE_VERSION_220 ? kLongTrailer : kShortTrailer);
  const Int64 unread = trailerStart - reader.GetPosition();
  if (unread <= 0) return;
  ConsolePrintf("Warning: %lld bytes before the count trailer were not read: the file may be cut short or its "
                "counts too low", static_cast<long long>(unread));
}

Int32 cLoader::CheckIndex(Int32 index, Int32 count, const char* what, Bool noneAllowed) {
  // Example: index 5 against 5 records is rejected. -1 passes only when noneAllowed is set.
  if ((index >= 0 && index < count) || (noneAllowed && index == -1)) return RESULT_OK;
  return Reject(kWrongValue, "%s index %d is out of range (%d records)", what, index, count);
}

// ---- growable arrays --------------------------------------------------------------------

namespace {

// Grows a plain record array by one step of records. The new room is reserved, not touched
// (a small file never fills the step): every record is written whole as it is appended.
// `take` is asked for the bytes the array grows by first (an array not yet made has none,
// whatever `capacity` says). On failure the array and every record in it stay as they were.
template <typename T, typename Take, typename Give>
Bool GrowRecords(T*& records, Int32& capacity, Take take, Give give) {
  // On first growth the capacity is the file's count: 250 gives 100250 slots.
  const Int64 wanted = static_cast<Int64>(capacity) + kGrowStep;
  if (wanted > kInt32Max) {
    HostRecordOutOfMemory(__FILE__, __LINE__);
    return false;
  }
  // Only the slots beyond the current array are charged. Example: a 100000-slot array growing to
  // 200000 is charged for 100000 records; an array not yet made is charged for all 100250.
  const Int64 more = (wanted - (records ? capacity : 0)) * static_cast<Int64>(sizeof(T));
  if (!take(more)) return false;
  const Int bytes = static_cast<Int>(wanted * static_cast<Int64>(sizeof(T)));
  T* grown = static_cast<T*>(HostRealloc(records, bytes, __FILE__, __LINE__));
  if (!grown) {
    // A failed reallocation gives its charge back to the allowance and to geometryBytes.
    give(more);
    return false;
  }
  records = grown;
  capacity = static_cast<Int32>(wanted);
  return true;
}

}  // namespace

UvwRecord* cLoader::AppendUvw() {
  // fileBytes is the fewest file bytes that make a uvw record: a corner count and three corners of
  // two Reals.
  if ((!uvws || uvwCount >= uvwCapacity) && !GrowGeometry(uvws, uvwCapacity, 4 + 3 * 2 * RealSize())) return nullptr;
  return &uvws[uvwCount++];
}

PolygonRecord* cLoader::AppendPolygon() {
  // The fewest file bytes that make a polygon record: three Int32s and three point indices.
  if ((!polygons || polygonCount >= polygonCapacity) && !GrowGeometry(polygons, polygonCapacity, 12 + 3 * 4)) return nullptr;
  return &polygons[polygonCount++];
}

template <typename T>
Bool cLoader::GrowGeometry(T*& records, Int32& capacity, Int64 fileBytes) {
  // Growth is charged to the allowance and kept in geometryBytes, so ReleaseGeometry can return
  // it.
  auto take = [this](Int64 bytes) {
    if (TakeMemory(bytes) != RESULT_OK) return false;
    geometryBytes += bytes;
    return true;
  };
  auto give = [this](Int64 bytes) {
    allowance.Give(bytes);
    geometryBytes -= bytes;
  };
  // The host's helpers must not fault in pages of a range that realloc moves.
  HostFaultInStop();
  // Before its first growth, the capacity is the file's count. Only the records the rest of
  // the file can hold are faulted in: entries too short to make a record leave their room
  // untouched.
  const Bool first = records == nullptr;
  // Example: a count of 250 with 1000 bytes left and a fileBytes of 24 faults in min(250, 41) = 41
  // records' room.
  const Int64 promised = std::min<Int64>(capacity, std::max<Int64>(0, BytesLeft()) / fileBytes) *
                         static_cast<Int64>(sizeof(T));
  if (!GrowRecords(records, capacity, take, give)) return false;
  // Only the first growth faults in; later growths leave the new room untouched.
  if (first) HostFaultInAhead(records, promised);
  return true;
}

Bool cLoader::ReserveWork(Int64 bytes) {
  // The buffer only grows. Example: growing from 400 to 1000 bytes charges 600, and the charge is
  // given back if the reallocation fails.
  if (bytes <= workSize) return true;
  if (TakeMemory(bytes - workSize) != RESULT_OK) return false;
  void* grown = HostRealloc(work, static_cast<Int>(bytes), __FILE__, __LINE__);
  if (!grown) {
    allowance.Give(bytes - workSize);
    return false;
  }
  work = grown;
  workSize = bytes;
  return true;
}
