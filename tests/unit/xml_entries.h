// Parameter-block entries made in a test the way the exchange-file reader fills them: upper-case
// class and parameter names, "C4D_CLASS_PARAM" as the full name, the index as the fourth part.
#pragma once
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Records.h"

namespace kovex_test {

class XmlEntries {
 public:
  XmlParam& Real(const std::string& cls, const std::string& param, double value, long index = 0) {
    XmlParam& entry = Add(cls, param, index);
    entry.valueType = PARAM_REAL;
    entry.realValue = value;
    return entry;
  }

  XmlParam& Text(const std::string& cls, const std::string& param, const std::string& text, long index = 0) {
    XmlParam& entry = Add(cls, param, index);
    entry.valueType = PARAM_STRING;
    Copy(entry.stringValue, sizeof(entry.stringValue), text);
    return entry;
  }

  // A table of Reals, rows x max(cols, 1) cells as the reader allocates them.
  XmlParam& Table(const std::string& cls, const std::string& param, long rows, long cols,
                  std::vector<double> reals, long index = 0) {
    XmlParam& entry = Add(cls, param, index);
    entry.valueType = PARAM_REAL_TABLE;
    entry.rows = rows;
    entry.cols = cols;
    std::vector<ParamCell>& cells = cells_.emplace_back(reals.size());
    for (size_t i = 0; i < reals.size(); ++i) cells[i].real = reals[i];
    entry.cells = cells.empty() ? nullptr : cells.data();
    return entry;
  }

  XmlParam& Vector3(const std::string& cls, const std::string& param, double x, double y, double z,
                    long index = 0) {
    return Table(cls, param, 3, 0, {x, y, z}, index);
  }

  std::deque<XmlParam>& All() { return entries_; }

 private:
  static void Copy(char* target, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), n);
    target[n] = 0;
  }

  XmlParam& Add(const std::string& cls, const std::string& param, long index) {
    XmlParam& entry = entries_.emplace_back();
    std::memset(&entry, 0, sizeof(entry));
    const std::string full = "C4D_" + cls + "_" + param;
    Copy(entry.rawName, sizeof(entry.rawName), index ? full + "_" + std::to_string(index) : full);
    Copy(entry.prefix, sizeof(entry.prefix), "C4D");
    Copy(entry.className, sizeof(entry.className), cls);
    Copy(entry.paramName, sizeof(entry.paramName), param);
    Copy(entry.fullName, sizeof(entry.fullName), full);
    entry.index = index;
    entry.valid = 1;
    return entry;
  }

  std::deque<XmlParam> entries_;  // a deque keeps the entries where the groups point
  std::deque<std::vector<ParamCell>> cells_;
};

}  // namespace kovex_test
