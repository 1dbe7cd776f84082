// Descriptions: the parameters a node shows in the host's attribute panel.
//
// DESCRIPTION RESOURCES
// The description of a registered tag is a UTF-8 text file in the registering module's
// "res/description/" folder, named by the description name given to RegisterTagPlugin
// ("tkovextag" -> "res/description/tkovextag.res"). One item per line:
//
//     ID TYPE ["name"] [attribute value]...      one parameter (a group holds the lines up to
//     end                                        its "end")
//
// '#' outside quotes starts a comment; blank lines are ignored; quoted texts know the escapes
// \" \\ \n \t. ID is a decimal number or a symbol of "res/c4d_symbols.h"; ids are unique except
// 0 (for separators). TYPE is one of
//     bool long real vector string filename statictext group cycle separator
// ("cycle" is a long that offers entries). Attributes:
//     min M  max M  step S   limits of a long or real (a real's in the unit shown)
//     unit U                 how a real is shown: real (default), percent, degree (the value is
//                            in radians, limits are written in degrees), meter
//     entry ID "text"        an entry of a cycle (repeatable)
// A name that is no plain file name, a missing file or a malformed line makes LoadDescription
// answer false (the transcript gets a note naming file, line and problem).
//
// HOST CHOICES
// - A parameter's DescID has one level: (id, data type). Its settings hold DESC_NAME and
//   DESC_SHORT_NAME (the name), DESC_MIN, DESC_MAX, DESC_STEP (Float for reals, Int32 for
//   longs), DESC_UNIT (a DESC_UNIT_ value) and DESC_CYCLE (a container: entry id -> text).
// - SetParameter adds a parameter, or replaces the settings and group of the one with that id;
//   it fails only for an empty id. A parameter whose group names no group of the description
//   (the product tag's static texts name their own id) is shown at the top level.
// - The attribute panel (headless::BuildAttributePanel) asks the node's plug-in for its
//   description (GetDDescription); when that does not add DESCFLAGS_DESC::LOADED the host loads
//   the registered description itself. Then every parameter gets the node's value and the
//   plug-in's GetDEnabling answer (true for nodes without a plug-in).
#pragma once
#include <string>
#include <vector>

#include "host/plugin.h"

// Data types of description parameters (DTYPE_STATICTEXT is in host/container.h).
constexpr Int32 DTYPE_NONE = 0;
constexpr Int32 DTYPE_GROUP = 1;
constexpr Int32 DTYPE_SEPARATOR = 6;
constexpr Int32 DTYPE_LONG = 15;
constexpr Int32 DTYPE_REAL = 19;
constexpr Int32 DTYPE_VECTOR = 23;
constexpr Int32 DTYPE_STRING = 130;
constexpr Int32 DTYPE_FILENAME = 131;
constexpr Int32 DTYPE_BOOL = 400006001;

// Settings of a parameter.
constexpr Int32 DESC_NAME = 1;
constexpr Int32 DESC_SHORT_NAME = 2;
constexpr Int32 DESC_MIN = 3;
constexpr Int32 DESC_MAX = 4;
constexpr Int32 DESC_STEP = 5;
constexpr Int32 DESC_UNIT = 6;
constexpr Int32 DESC_CYCLE = 7;

// Values of DESC_UNIT.
constexpr Int32 DESC_UNIT_REAL = 0;
constexpr Int32 DESC_UNIT_PERCENT = 2;
constexpr Int32 DESC_UNIT_DEGREE = 3;
constexpr Int32 DESC_UNIT_METER = 4;

class Description {
 public:
  struct Parameter {
    DescID id;               // (parameter id, data type)
    BaseContainer settings;
    DescID group;            // the enclosing group; empty at the top
  };

  // Loads the description registered for that node type (replacing what this one held).
  Bool LoadDescription(Int32 type);
  // The one parameter the host asks for, or null for all.
  const DescID* GetSingleDescID() const { return single_.GetDepth() ? &single_ : nullptr; }
  Bool SetParameter(const DescID& id, const BaseContainer& settings, const DescID& groupId);

  // Headless: the host asks for one parameter; the parameters, in order.
  void SetSingleDescID(const DescID& id) { single_ = id; }
  const std::vector<Parameter>& GetParameters() const { return parameters_; }
  const Parameter* FindParameter(Int32 id) const;

 private:
  std::vector<Parameter> parameters_;
  DescID single_;
};

// Default settings of a data type: DESC_NAME and DESC_SHORT_NAME empty.
BaseContainer GetCustomDataTypeDefault(Int32 type);

namespace headless {

// One parameter as the attribute panel shows it.
struct PanelParameter {
  Int32 id = 0;
  Int32 dtype = DTYPE_NONE;
  Int32 depth = 0;  // how many groups it is shown in
  String name;
  BaseContainer settings;
  GeData value;
  bool enabled = true;
};

// The node's parameters the way the host's attribute panel shows them: groups before what they
// hold, in description order. single: only that parameter is asked for. False (and nothing)
// when the node's GetDDescription fails.
bool BuildAttributePanel(BaseList2D* node, std::vector<PanelParameter>* panel, const DescID* single = nullptr);
// One line per parameter, indented by group: id, type, name, value, and "disabled".
std::string DescribeAttributePanel(const std::vector<PanelParameter>& panel);

}  // namespace headless
