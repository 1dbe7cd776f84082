// Scalar types, math and the small enums shared by every host header.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

using Bool = bool;
using Char = char;
using UChar = unsigned char;
using Int16 = int16_t;
using UInt16 = uint16_t;
using Int32 = int32_t;
using UInt32 = uint32_t;
using Int64 = int64_t;
using UInt64 = uint64_t;
using Int = std::ptrdiff_t;
using UInt = std::size_t;
using Float32 = float;
using Float64 = double;
using Float = Float64;
using Utf32Char = char32_t;

// The host API version this library offers; modules refuse anything below 25004.
constexpr Int32 HOST_API_VERSION = 25004;

// Components default to zero, so Vector() is the origin; every operator below works component by
// component.
struct Vector {
  Float x = 0.0, y = 0.0, z = 0.0;
  constexpr Vector() = default;
  constexpr explicit Vector(Float v) : x(v), y(v), z(v) {}
  constexpr Vector(Float ax, Float ay, Float az) : x(ax), y(ay), z(az) {}
  constexpr Vector operator+(const Vector& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector operator-(const Vector& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector operator-() const { return {-x, -y, -z}; }
  constexpr Vector operator*(Float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector operator/(Float s) const { return {x / s, y / s, z / s}; }
  Vector& operator+=(const Vector& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector& operator-=(const Vector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr bool operator==(const Vector& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const Vector& o) const { return !(*this == o); }
  // Euclidean length: (3, 4, 0) gives 5.
  Float GetLength() const { return std::sqrt(x * x + y * y + z * z); }
};
inline constexpr Vector operator*(Float s, const Vector& v) { return v * s; }
inline constexpr Float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr Vector Cross(const Vector& a, const Vector& b) {
  // Order matters: Cross((1,0,0), (0,1,0)) gives (0,0,1), and swapping the arguments flips the
  // sign.
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Affine transform: off + v1*x + v2*y + v3*z.
struct Matrix {
  // The defaults make the identity: no offset and the unit axes as v1, v2, v3.
  Vector off, v1{1, 0, 0}, v2{0, 1, 0}, v3{0, 0, 1};
  constexpr Vector operator*(const Vector& p) const {
    return off + v1 * p.x + v2 * p.y + v3 * p.z;
  }
  // Composition: (A * B) * p equals A * (B * p), so B acts first; the result's offset is B's
  // offset moved through all of A, its axes are B's axes through A's axes only.
  constexpr Matrix operator*(const Matrix& m) const {
    Matrix r;
    r.off = (*this) * m.off;
    r.v1 = v1 * m.v1.x + v2 * m.v1.y + v3 * m.v1.z;
    r.v2 = v1 * m.v2.x + v2 * m.v2.y + v3 * m.v2.z;
    r.v3 = v1 * m.v3.x + v2 * m.v3.y + v3 * m.v3.z;
    return r;
  }
};
inline Matrix MatrixMove(const Vector& t) { Matrix m; m.off = t; return m; }
inline Matrix MatrixScale(const Vector& s) {
  Matrix m; m.v1 = {s.x, 0, 0}; m.v2 = {0, s.y, 0}; m.v3 = {0, 0, s.z}; return m;
}
// Heading rotation; SetRelRot((a, 0, 0)) composes exactly this matrix.
inline Matrix MatrixRotY(Float a) {
  // With a = pi/2, c is 0 and s is 1, so v1 becomes (0, 0, -1): the x axis turns onto -z while y
  // stays.
  Matrix m; const Float c = std::cos(a), s = std::sin(a);
  m.v1 = {c, 0, -s}; m.v3 = {s, 0, c}; return m;
}
inline Matrix MatrixRotX(Float a) {
  // With a = pi/2, v2 becomes (0, 0, 1): the y axis turns onto z while x stays.
  Matrix m; const Float c = std::cos(a), s = std::sin(a);
  m.v2 = {0, c, s}; m.v3 = {0, -s, c}; return m;
}
inline Matrix MatrixRotZ(Float a) {
  // With a = pi/2, v1 becomes (0, 1, 0): the x axis turns onto y while z stays.
  Matrix m; const Float c = std::cos(a), s = std::sin(a);
  m.v1 = {c, s, 0}; m.v2 = {-s, c, 0}; return m;
}
// Heading (Y), pitch (X), bank (Z), applied bank first.
inline Matrix HPBToMatrix(const Vector& hpb) {
  // By the composition rule above, a point goes through the Z rotation of hpb.z, then the X
  // rotation of hpb.y, then the Y rotation of hpb.x.
  return MatrixRotY(hpb.x) * MatrixRotX(hpb.y) * MatrixRotZ(hpb.z);
}
