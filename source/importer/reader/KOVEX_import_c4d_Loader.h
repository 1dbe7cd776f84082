// The exchange-file reader. It identifies a file, reads and logs its header and counts, then
// reads the body into flat arrays of scene records that it owns until the import ends.
#pragma once

#include "KOVEX_import_c4d_Allowance.h"
#include "KOVEX_import_c4d_FileReader.h"
#include "KOVEX_import_c4d_Records.h"
#include "KOVEX_import_c4d_RecordPool.h"
#include "host/file.h"
#include "host/string.h"

class cParameters;

// Position of each count in the trailer, in trailer order.
enum FileCount : Int32 {
  COUNT_SHADERS,
  COUNT_TEXTURES,
  COUNT_INTERNAL_SHADERS,
  COUNT_C4D_SHADERS,  // 2.20+
  COUNT_CLASSES,
  COUNT_STORIES,
  COUNT_LAYERS,
  COUNT_ELEMENTS,
  COUNT_POINTS,
  COUNT_UVWS,
  COUNT_NORMALS,
  COUNT_POLYGONS,
  COUNT_LIGHTS,
  COUNT_CAMERA_SETS,  // 2.20+
  COUNT_CAMERAS,
  FILE_COUNT_TOTAL
};

// Stored format versions (20000 + xy for 2.xy).
constexpr Int32 FILE_VERSION_210 = 20010;
constexpr Int32 FILE_VERSION_211 = 20011;
constexpr Int32 FILE_VERSION_212 = 20012;
constexpr Int32 FILE_VERSION_213 = 20013;
constexpr Int32 FILE_VERSION_220 = 20200;
constexpr Int32 FILE_VERSION_250 = 20500;

class cLoader {
 public:
  // Neither is owned; the file is closed when the loader is destroyed.
  cLoader(BaseFile* file, cParameters* options);
  ~cLoader();
  cLoader(const cLoader&) = delete;
  cLoader& operator=(const cLoader&) = delete;

  // True when the name has the suffix "KOVEX" and the first seven bytes are "KOVXBIN".
  static Bool IdentifyFile(const Filename& name, const void* firstBytes, Int byteCount);
  // Header and counts, logged to the console; leaves the file at position 0.
  Int32 ReadInfo();
  // The body into the records. A second call answers the first call's result.
  Int32 LoadFile();
  // Frees the points, UVW and polygon records once the polygon objects are built: nothing
  // after that reads them, and they are most of the file's size.
  void ReleaseGeometry();

  // Memory an import of this file may hold: 8 x the file's size + 64 MB, set once the file's
  // length is known. No real file comes near it; the reader refuses records that would take
  // more, and every table made from them holds its bytes here.
  cAllowance allowance;

  cParameters* options;
  BaseFile* file;
  Int64 filePosition = 0;  // position seen by the last progress check
  Int64 fileLength = 0;

  Int32 shaderKind3Count = 0;
  Int32 shaderKind2Count = 0;
  Int32 shaderKind1Count = 0;
  Int32 shaderKind0Count = 0;
  Int32 sceneNumber = 0;
  Int32 shaderKind1Max = 0;

  // Records held in each array after reading.
  Int32 shaderCount = 0;
  Int32 textureCount = 0;
  Int32 internalShaderCount = 0;
  Int32 c4dShaderCount = 0;
  Int32 classCount = 0;
  Int32 storyCount = 0;
  Int32 layerCount = 0;
  Int32 elementCount = 0;
  Int32 pointCount = 0;
  Int32 uvwCount = 0;
  Int32 normalCount = 0;  // passed over: the import does not use normals
  Int32 polygonCount = 0;
  Int32 fanTriangleCount = 0;
  Int32 lightCount = 0;
  Int32 cameraCount = 0;
  Int32 cameraSetCount = 0;
  Int32 cornerCount = 0;
  Int32 uvwCapacity = 0;
  Int32 polygonCapacity = 0;

  Vector boundsMin;  // scaled
  Vector boundsMax;  // scaled
  Vector origin;     // centre of the bounding box, scaled

  ShaderRecord* shaders = nullptr;
  InternalShaderRecord* internalShaders = nullptr;
  C4dShaderRecord* c4dShaders = nullptr;
  ParamBlock* c4dShaderBlocks = nullptr;
  ClassRecord* classes = nullptr;
  StoryRecord* stories = nullptr;
  LayerRecord* layers = nullptr;
  ElementRecord* elements = nullptr;
  UvwRecord* uvws = nullptr;
  LightRecord* lights = nullptr;
  CameraRecord* cameras = nullptr;
  String* cameraSets = nullptr;
  Vector* points = nullptr;  // scaled
  PolygonRecord* polygons = nullptr;
  TextureRecord* textures = nullptr;
  UChar** textureData = nullptr;  // embedded file i of textures[i].dataSize bytes

  char magic[8] = {};
  char headerText[256] = {};
  Int32 version = 0;
  String versionText;
  String headerTextA;  // not used
  String infoText;
  Bool doublePrecision = false;
  Bool headerFlagA = false;  // not used
  Bool utf8Strings = false;
  Int32 unitCode = 0;
  Float unitFactor = 1.0;
  Bool headerFlagB = false;  // not used
  Int32 infoNumber = 0;
  Int32 fileCounts[FILE_COUNT_TOTAL] = {};
  Int32 materialMode = 0;

 private:
  Int32 ReadHeader();
  // Answers the number of counts that could not be read.
  Int32 ReadCounts(Bool log);
  void LogCounts() const;
  Int32 ReadBody();
  Int32 ProgressCheck();

  Int32 ReadShaders();
  Int32 ReadTextures();
  Int32 ReadInternalShaders();
  Int32 ReadC4dShaders();
  Int32 ReadClasses();
  Int32 ReadStories();
  Int32 ReadLayers();
  Int32 ReadElements();
  Int32 ReadPoints();
  Int32 SkipNormals();
  Int32 ReadUvws();
  Int32 ReadPolygons();
  Int32 ReadLights();
  Int32 ReadCameraSets();
  Int32 ReadCameras();

  Int32 ReadParamBlock(ParamBlock& block);
  // 1 when the name parsed, 0 when not, -1 when the pool has no memory for its parts.
  Int32 ParseParamName(const char* name, XmlParam& param);

  Int32 ReadInt32();
  UInt32 ReadUInt32();
  Bool ReadBool();
  Float ReadReal();
  Vector ReadVector();
  // A Real the records keep, times `factor`: one that is not a finite number fails the file.
  Float ReadReal(const char* field, Float factor = 1.0);
  Vector ReadVector(const char* field, Float factor = 1.0);
  void CheckFinite(const Vector& value, const char* field);
  // A length read first; the text ends at the first zero byte. The texts of the records hold
  // their bytes against the allowance (`held`); the header's belong to its fixed part.
  String ReadString(Bool held = true);
  String ReadString(Int32 length, Bool held = true);
  // At most PARAM_TEXT_SIZE bytes with the zero; always leaves `text` zero-terminated.
  void ReadCText(char (&text)[PARAM_TEXT_SIZE]);

  // The body's checks on untrusted values. Each failure prints one "Error: " line naming the
  // block and the record being read, unless the file had already failed.
  Int32 Reject(Int32 code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // `recordSize`: the memory one record takes, held against the allowance.
  Int32 CheckCount(Int32 count, Int64 smallestRecord, Int64 recordSize = 0);
  // Takes the bytes from the allowance, or refuses the file.
  Int32 TakeMemory(Int64 bytes);
  // The refusal of the allowance's last refused take.
  Int32 RejectMemory();
  // What a failed append or work list answers: the refusal of a check, else no memory.
  Int32 GrowthFailure() const;
  // What a failed piece of the pool answers.
  Int32 PoolFailure();
  Int32 CheckIndex(Int32 index, Int32 count, const char* what, Bool noneAllowed = false);
  Int64 BytesLeft() const;
  // Bytes between the end of the body and the trailer: a warning, the import goes on.
  void WarnUnreadBytes();
  void EnterBlock(const char* name) { blockName = name; recordNumber = -1; }

  // The next record of a growable array; null when the array cannot grow (each step of
  // growth is held against the allowance).
  UvwRecord* AppendUvw();
  PolygonRecord* AppendPolygon();
  // `fileBytes`: the fewest bytes of the file that one record of the array is read from.
  template <typename T>
  Bool GrowGeometry(T*& records, Int32& capacity, Int64 fileBytes);
  // At least `bytes` in the work list, held against the allowance.
  Bool ReserveWork(Int64 bytes);

  Int32 RealSize() const { return doublePrecision ? 8 : 4; }

  cFileReader reader;
  const char* blockName = "Header";
  Int32 recordNumber = -1;
  Bool bodyRead = false;
  Int32 bodyResult = 0;
  void* work = nullptr;  // corner lists of UVW and polygon entries, reused
  Int64 workSize = 0;
  cRecordPool pool{&allowance};  // entries, cells and texts of the parameter blocks
  Int64 geometryBytes = 0;       // held by the points, UVW and polygon records
};
