#pragma once

// The two-dimensional affine transform that the vector format readers share.

namespace velmor::formats {

// Maps (x, y) to (a·x + c·y + e, b·x + d·y + f); the default is the identity.
struct Affine {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;

    friend bool operator==(const Affine&, const Affine&) = default;
};

// The transform that applies `inner` first and `outer` second.
[[nodiscard]] constexpr Affine multiply(const Affine& outer, const Affine& inner) noexcept {
    return {inner.a * outer.a + inner.b * outer.c,
            inner.a * outer.b + inner.b * outer.d,
            inner.c * outer.a + inner.d * outer.c,
            inner.c * outer.b + inner.d * outer.d,
            inner.e * outer.a + inner.f * outer.c + outer.e,
            inner.e * outer.b + inner.f * outer.d + outer.f};
}

}  // namespace velmor::formats
