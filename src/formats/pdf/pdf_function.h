#pragma once

// PDF functions (sampled, exponential, stitching and PostScript calculator)
// as tint transforms and shading colours. Loading fails softly with an empty
// result; evaluation never fails. A calculator function keeps scratch state
// while it runs, so one function object is evaluated on one thread at a time;
// the other kinds are read-only.

#include "formats/pdf/pdf_file.h"

#include <memory>
#include <span>
#include <vector>

namespace velmor::pdf {

class PdfFunction {
public:
    virtual ~PdfFunction() = default;

    // Clamps the inputs to the domain (missing ones count as 0), evaluates,
    // clamps each output that has a range pair; `outputs` ends up holding
    // exactly output_count values.
    void evaluate(std::span<const double> inputs, std::vector<double>& outputs) const;

    std::vector<double> domain;  // (min, max) per input
    std::vector<double> range;   // (min, max) per output; may be empty
    int output_count = 0;

protected:
    // Fills `outputs`, sized to output_count and zeroed, from clamped inputs.
    virtual void evaluate_clamped(std::span<const double> inputs, std::vector<double>& outputs) const = 0;
};

// The function of a dictionary or stream (resolved first); empty when the
// type is not 0, 2, 3 or 4 or its entries do not make a usable function.
[[nodiscard]] std::unique_ptr<PdfFunction> load_function(const File& file, const Object& object);

// One function of any number of outputs, or one per element of an array.
struct FunctionSet {
    std::vector<std::unique_ptr<PdfFunction>> functions;

    // Empty when any element fails to load.
    [[nodiscard]] static FunctionSet load(const File& file, const Object& object);
    // Every function's outputs at the input, joined in order.
    [[nodiscard]] std::vector<double> evaluate(double input) const;
};

}  // namespace velmor::pdf
