// Small object trees for the clean-up and sort tests: build one in a line per object, and
// read its shape back as text such as "Root(A,B(C)),Top".
#pragma once
#include <initializer_list>
#include <string>

#include "host/polygon.h"
#include "host/scene.h"

namespace kovex_test {

// Inserts a new object of that type as the last child of parent (or last top-level object)
// with the given tag types.
inline BaseObject* AddObject(BaseDocument* doc, BaseObject* parent, Int32 type, const char* name,
                             std::initializer_list<Int32> tags = {}) {
  BaseObject* op = BaseObject::Alloc(type);
  op->SetName(String(name));
  BaseObject* pred = parent ? parent->GetDownLast() : doc->GetFirstObject();
  if (!parent)
    while (pred && pred->GetNext()) pred = pred->GetNext();
  doc->InsertObject(op, parent, pred);
  for (const Int32 tag : tags) op->MakeTag(tag);
  return op;
}

// A polygon object with that many points and polygons.
inline BaseObject* AddPolygon(BaseDocument* doc, BaseObject* parent, const char* name, Int32 points,
                              Int32 polygons, std::initializer_list<Int32> tags = {}) {
  BaseObject* op = AddObject(doc, parent, Opolygon, name, tags);
  static_cast<PolygonObject*>(op)->ResizeObject(points, polygons);
  return op;
}

inline std::string Shape(const BaseObject* op) {
  std::string out;
  for (const BaseObject* first = op; op; op = op->GetNext()) {
    if (op != first) out += ",";
    out += op->GetName().ToUtf8();
    if (op->GetDown()) out += "(" + Shape(op->GetDown()) + ")";
  }
  return out;
}

inline std::string Shape(const BaseDocument* doc) { return Shape(doc->GetFirstObject()); }

}  // namespace kovex_test
