// Gradients: custom data 1000481, knots with colour and brightness, settings by id, and an
// alpha gradient of the same kind.
#pragma once
#include <memory>
#include <vector>

#include "host/container.h"

struct GradientKnot {
  Vector col{1.0, 1.0, 1.0};
  Float brightness = 1.0;
  Float pos = 0.0;
  Float bias = 0.5;
  Int32 index = 0;
  Int32 interpolation = 2;

  Bool operator==(const GradientKnot& o) const {
    return col == o.col && brightness == o.brightness && pos == o.pos && bias == o.bias && index == o.index &&
           interpolation == o.interpolation;
  }
};

// A gradient from Alloc belongs to the running host until Free; whatever a module leaves
// behind is freed when the host shuts down. Values (GeData) hold copies of their own.
class Gradient : public CustomDataType {
 public:
  Gradient() = default;
  Gradient(const Gradient& other);
  Gradient& operator=(const Gradient& other);
  ~Gradient() override;

  // Null on failure, and without a running host.
  static Gradient* Alloc();
  // Frees a gradient from Alloc and sets the pointer to null. Anything else (an alpha
  // gradient, which its gradient owns, or a gradient already freed) is left alone.
  static void Free(Gradient*& gradient);

  // Settings by id; a missing id reads as an empty value.
  Bool SetData(Int32 id, const GeData& value);
  GeData GetData(Int32 id) const;
  const BaseContainer& GetDataContainer() const { return data_; }

  // Copies the knot after the others; answers its place, or -1 when it cannot be kept.
  Int32 InsertKnot(const GradientKnot& knot);
  Int32 GetKnotCount() const { return static_cast<Int32>(knots_.size()); }
  // The knot at that place, or null.
  const GradientKnot* GetKnot(Int32 index) const;

  // Made on first request (null when it cannot be), owned by this gradient.
  Gradient* GetAlphaGradient();
  // The alpha gradient if one was made, without making one.
  const Gradient* FindAlphaGradient() const { return alpha_.get(); }

  CustomDataType* Clone() const override;
  Bool Equals(const CustomDataType& other) const override;

 private:
  BaseContainer data_;
  std::vector<GradientKnot> knots_;
  std::unique_ptr<Gradient> alpha_;
};
