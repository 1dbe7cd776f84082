// Parameter-block entries made in a test the way the exchange-file reader fills them: upper-case
// class and parameter names, "C4D_CLASS_PARAM" as the full name, the index as the fourth part.
#pragma once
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
    entry.stringValue = Keep(text);
    return entry;
  }

  // A table of Reals, rows x max(cols, 1) cells as the reader allocates them.
  XmlParam& Table(const std::string& cls, const std::string& param, long rows, long cols,
                  std::vector<double> reals, long index = 0) {
    XmlParam& entry = Add(cls, param, index);
    entry.valueType = PARAM_REAL_TABLE;
    entry.rows = static_cast<Int32>(rows);
    entry.cols = static_cast<Int32>(cols);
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
  const char* Keep(const std::string& text) { return texts_.emplace_back(text).c_str(); }

  XmlParam& Add(const std::string& cls, const std::string& param, long index) {
    XmlParam& entry = entries_.emplace_back();
    const std::string full = "C4D_" + cls + "_" + param;
    entry.rawName = Keep(index ? full + "_" + std::to_string(index) : full);
    entry.className = Keep(cls);
    entry.paramName = Keep(param);
    entry.fullName = Keep(full);
    entry.stringValue = "";
    entry.index = index;
    entry.valid = 1;
    return entry;
  }

  std::deque<XmlParam> entries_;  // a deque keeps the entries where the groups point
  std::deque<std::vector<ParamCell>> cells_;
  std::deque<std::string> texts_;
};

}  // namespace kovex_test
