// The interpreter's shadings: axial and radial gradients sampled into stops.

#include "formats/pdf/pdf_function.h"
#include "formats/pdf/pdf_interpreter_p.h"

#include <cmath>

namespace velmor::pdf {

// Gives null for a shading this drawing path does not take: a type other than 2 or 3, too few
// coordinates, no usable function, or a pattern or unsupported colour space. Users of the result
// test the pointer for that.
std::shared_ptr<const ResolvedShading> Interpreter::resolve_shading(const Object& given, const Object& resources,
                                                                    const formats::Affine& m) {
    const Object& shading = file_.resolve(given);
    const std::int64_t type = file_.get(shading, "ShadingType").integer(0);
    if (type != 2 && type != 3) {
        return nullptr;
    }
    const bool radial = type == 3;
    const std::vector<double> coords = file_.numbers(file_.get(shading, "Coords"));
    // Axial coordinates are two points, radial ones two circles of centre and radius, so the
    // indices used below differ by type.
    if (coords.size() < (radial ? 6U : 4U)) {
        return nullptr;
    }
    const FunctionSet functions = FunctionSet::load(file_, file_.get(shading, "Function"));
    if (functions.functions.empty()) {
        return nullptr;
    }
    const ColorSpace space = resolve_color_space(file_.get(shading, "ColorSpace"), resources, 0);
    if (space.kind == ColorSpace::pattern || space.kind == ColorSpace::unsupported) {
        return nullptr;
    }
    const auto apply = [&](double x, double y) {
        return std::pair{m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
    };
    auto resolved = std::make_shared<ResolvedShading>();
    resolved->radial = radial;
    if (radial) {
        // A radius has no direction, so it grows by the root of the area scale: scaling x by 2 and
        // y by 8 gives 4.
        const double s = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
        std::tie(resolved->x0, resolved->y0) = apply(coords[0], coords[1]);
        resolved->r0 = coords[2] * s;
        std::tie(resolved->x1, resolved->y1) = apply(coords[3], coords[4]);
        resolved->r1 = coords[5] * s;
    } else {
        std::tie(resolved->x0, resolved->y0) = apply(coords[0], coords[1]);
        std::tie(resolved->x1, resolved->y1) = apply(coords[2], coords[3]);
    }
    const std::vector<double> domain = file_.numbers(file_.get(shading, "Domain"));
    const double t0 = domain.size() >= 2 ? domain[0] : 0;
    const double t1 = domain.size() >= 2 ? domain[1] : 1;
    // The stop keeps its place in 0..1 while the function gets the domain value: for a domain of 2
    // to 4, i = 8 stores 0.5 and evaluates 3. The step is an exact binary fraction, so the last
    // stop is exactly 1.
    for (int i = 0; i <= 16; ++i) {
        const double t = i * 0.0625;
        resolved->stops.emplace_back(t, color_from_components(space, functions.evaluate(t0 + (t1 - t0) * t)));
    }
    const Array* extend = file_.get(shading, "Extend").array();
    if (extend != nullptr && extend->size() >= 2) {
        resolved->extend_start = file_.resolve((*extend)[0]).boolean().value_or(false);
        resolved->extend_end = file_.resolve((*extend)[1]).boolean().value_or(false);
    }
    return resolved;
}

}  // namespace velmor::pdf
