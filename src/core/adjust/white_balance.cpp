/*
 * Turns a temperature and tint into a white point and adapts colours to it. compute_white_balance
 * finds the white on Robertson's isotherms and packs it into a ProPhoto matrix plus channel
 * limits; balanced_exposure applies these on the tone scale of a ToneCurve, and
 * temperature_tint_transfer takes the result back to linear sRGB. neutral_temperature_tint runs
 * that transfer over many settings to find the one that makes a sample gray. Shared state is
 * limited to two curves built on first use and a one-entry balance cache for each thread.
 */
#include "core/adjust/white_balance.h"

#include "core/adjust/adjustment_maths_p.h"
#include "core/model/sample_access.h"

#include <cmath>
#include <cstdlib>

namespace velmor {

namespace {

using adjust_detail::clamp_finite;
using Matrix3 = std::array<double, 9>;

// Logarithms of a density at thirteen evenly spaced points from x = 0 to x = 1; the ToneCurve
// constructor interpolates between them and integrates the result.
constexpr std::array<double, 13> kToneBell{
    0.4403046616148427,  -1.1895941153284866, -0.9457330941646255, -0.6313276285342653, -0.6795195327256774,
    -0.762867716281833,  -0.7967873124730003, -0.8167027582864865, -0.9633036404561699, -1.1569354404824033,
    -1.4932722002161656, -1.8610159200815861, -3.623191054992553};
constexpr std::array<double, 13> kColorVibranceBell{
    6.797991807612167,   1.352850666553729,   -0.09436328450390041, -0.35486282538517555, -0.6155823687458037,
    -0.7426543509216044, -0.7922800343988655, -0.7975318817503769,  -0.955849373774016,   -1.145561567312421,
    -1.3800267128743693, -1.6702451689629605, -2.390063277312592};

// Each row sums to 1, so sRGB white (1, 1, 1) stays (1, 1, 1) in ProPhoto and grays stay gray.
constexpr Matrix3 kSrgbToProPhoto{0.5293458, 0.3300728, 0.1405814, 0.0983366, 0.8734691,
                                  0.0281943, 0.0168753, 0.1176831, 0.8654416};
constexpr Matrix3 kProPhotoToSrgb{2.034013420318549,    -0.7273045546456679, -0.30670886567288164,
                                  -0.22871628659929885, 1.2316897686593018,  -0.002973482060002988,
                                  -0.008560421690392126, -0.15330391751805952, 1.1618643392084516};
constexpr Matrix3 kXyzToProPhoto{1.3459433669363314, -0.2556075180707466, -0.051111832377943686,
                                 -0.5445988224617448, 1.5081673018116568, 0.020535105951705393,
                                 0.0, 0.0, 1.2118127506937626};
constexpr Matrix3 kBradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
// These are the row sums of kProPhotoCones, the cone response to ProPhoto (1, 1, 1); a change to
// that matrix has to be carried over here and into its inverse.
constexpr std::array<double, 3> kReferenceCones{0.9962844279999999, 1.020427363, 0.818644374};
// Cone responses of the ProPhoto primaries and their inverse.
constexpr Matrix3 kProPhotoCones{0.79073271227,         0.31065335091,  -0.10510163518000001,
                                 -0.1048588272799999,  1.11837545701,  0.006910733270000007,
                                 0.011298799909999994, -0.04350441872, 0.8508499928100001};
constexpr Matrix3 kProPhotoConesInverse{1.2183719929574117,    -0.3324701454719035, 0.15320033180283743,
                                        0.1142983610717469,    0.86268187056011,    0.0071119238336531665,
                                        -0.010335144478590092, 0.04852440185417635, 1.1736245268326244};

// Robertson's isotherms: reciprocal megakelvin, u, v and the slope.
struct Isotherm {
    double r, u, v, t;
};
// Must stay sorted by rising r, since compute_white_balance walks it to find the pair around a
// value.
constexpr Isotherm kIsotherms[31] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24792, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};

Color3 matrix_times(const Matrix3& m, const Color3& v) noexcept {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Row-major; the product applied to a colour acts as b first and then a.
Matrix3 multiply(const Matrix3& a, const Matrix3& b) noexcept {
    Matrix3 m{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += a[row * 3 + k] * b[k * 3 + col];
            }
            m[row * 3 + col] = sum;
        }
    }
    return m;
}

double x_at(std::size_t i) noexcept {
    // Starts just above zero because the integrand of ToneCurve divides by x.
    return 0.0001 + static_cast<double>(i) * ToneCurve::kStep;
}

WhiteBalance compute_white_balance(int temperature, int tint) noexcept {
    const double t = temperature;
    // Reciprocal megakelvin: temperature 0 gives 199.93, about 5000 K, −100 about 502.6 and 100
    // about 16.8. white_balance_reciprocal_temperature repeats this polynomial, so the two must
    // change together.
    const double m = std::clamp(0.005975031364931989 * t * t - 2.4290312530637617 * t + 199.92727951374866, 0.0,
                                600.0);
    std::size_t i = 0;
    // Stopping at 29 keeps i + 1 inside the 31 entries. For m = 199.93 the walk ends at the entry
    // for 175, and f is about 0.997.
    while (i < 29 && kIsotherms[i + 1].r <= m) {
        ++i;
    }
    const Isotherm& a = kIsotherms[i];
    const Isotherm& b = kIsotherms[i + 1];
    const double f = (m - a.r) / (b.r - a.r);

    const auto direction = [](double slope) {
        const double len = std::sqrt(1.0 + slope * slope);
        return std::array<double, 2>{1.0 / len, slope / len};
    };
    const std::array<double, 2> na = direction(a.t);
    const std::array<double, 2> nb = direction(b.t);
    // A blend of two unit vectors is shorter than 1, so it is normalised again; otherwise the tint
    // offset would shrink between isotherms.
    std::array<double, 2> n{na[0] + f * (nb[0] - na[0]), na[1] + f * (nb[1] - na[1])};
    const double len = std::hypot(n[0], n[1]);
    n = {n[0] / len, n[1] / len};
    // The slopes in the table are negative, so the direction is turned to point to larger v; a
    // larger offset then raises v at every temperature.
    if (n[1] < 0.0) {
        n = {-n[0], -n[1]};
    }
    const double tau = tint;
    const double k = tint >= 0 ? 2.318997060741949e-6 : -2.8074727726355747e-6;
    // The two quadratics share value and slope at tint 0, so there is no jump there. The offset is
    // about 0.0032 at 0, 0.0506 at 100 and −0.0491 at −100.
    const double offset = 0.00024200285369945692 * tau + 0.0031987906398355803 + k * tau * tau;
    const double u = a.u + f * (b.u - a.u) + offset * n[0];
    const double v = a.v + f * (b.v - a.v) + offset * n[1];

    // The standard conversion from CIE 1960 u, v to x, y; the white is then scaled to Y = 1.
    const double denominator = 2.0 * u - 8.0 * v + 4.0;
    const double x = 3.0 * u / denominator;
    const double y = 2.0 * v / denominator;
    const Color3 white_xyz{x / y, 1.0, (1.0 - x - y) / y};
    const Color3 cones = matrix_times(kBradford, white_xyz);
    const Color3 white = matrix_times(kXyzToProPhoto, white_xyz);
    const double w = std::max({white[0], white[1], white[2]});

    Matrix3 gains{};
    for (int c = 0; c < 3; ++c) {
        const double reference = kReferenceCones[static_cast<std::size_t>(c)];
        // Scales each cone response of the white to the reference one. The factor w matches the
        // limits below, and the small-value branch avoids dividing by nearly zero.
        double gain = std::abs(cones[static_cast<std::size_t>(c)]) < 1e-9
                          ? w * reference * 1e9
                          : w * reference / cones[static_cast<std::size_t>(c)];
        // Index c × 4 is the diagonal of the row-major 3 × 3 matrix.
        gains[static_cast<std::size_t>(c * 4)] = std::max(gain, 0.0);
    }
    WhiteBalance balance;
    // Read from right to left: ProPhoto to cones, gains, back to ProPhoto. A colour equal to the
    // limits, the chosen white scaled by 1 / w, comes out as about (1, 1, 1).
    balance.matrix = multiply(multiply(kProPhotoConesInverse, gains), kProPhotoCones);
    for (std::size_t c = 0; c < 3; ++c) {
        balance.limits[c] = std::max(white[c] / w, 0.0);
    }
    return balance;
}

double spread(const Color3& c) noexcept {
    const double mx = std::max({c[0], c[1], c[2]});
    const double mn = std::min({c[0], c[1], c[2]});
    const double mean = (c[0] + c[1] + c[2]) / 3.0;
    // Zero for a gray, and independent of brightness: (0.4, 0.3, 0.2) gives 0.2 / 0.3 = 0.67. The
    // floor avoids dividing by zero for black.
    return (mx - mn) / std::max(mean, 1e-6);
}

}  // namespace

// Fills the table with the running trapezoid integral of 1 / (x × density), where x is the cube
// root of the linear value. The integrand is positive, so the entries rise, which the binary
// search in inverse() depends on.
ToneCurve::ToneCurve(const std::array<double, 13>& b) noexcept {
    const auto integrand = [&b](double x) {
        // Capped at 11 because x close to 1 could otherwise give 12 and make b[k + 1] read past
        // the end.
        const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(12.0 * x), 11);
        const double density = std::exp(b[k] + (12.0 * x - static_cast<double>(k)) * (b[k + 1] - b[k]));
        return 1.0 / (x * density);
    };
    double previous = integrand(x_at(0));
    double sum = 0.0;
    entries_[0] = 0.0;
    for (std::size_t i = 1; i + 1 < kSize; ++i) {
        const double g = integrand(x_at(i));
        sum += (previous + g) / 2.0 * kStep;
        entries_[i] = sum;
        previous = g;
    }
    // The last interval is closed at x = 1 itself, where the integrand is 1 / exp(b[12]).
    sum += (previous + 1.0 / std::exp(b[12])) / 2.0 * kStep;
    entries_[kSize - 1] = sum;
    // Shifting by the total makes the last entry 0, so white maps to exp(0) = 1 and darker values
    // have negative logarithms.
    for (double& e : entries_) {
        e -= sum;
    }
}

double ToneCurve::forward(double v) const noexcept {
    // Written as a negation so that NaN also returns 0, along with zero and negative values.
    if (!(v > 0.0)) {
        return 0.0;
    }
    const double y = (std::cbrt(std::min(v, 1.0)) - 0.0001) / kStep;
    // Positive values up to 1e-12, the cube of the first x, share the first entry and so stay
    // slightly above 0.
    if (y <= 0.0) {
        return std::exp(entries_[0]);
    }
    // The cap leaves room for entry i + 1 when v is 1.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(y), kSize - 2);
    const double e = entries_[i] + (y - static_cast<double>(i)) * (entries_[i + 1] - entries_[i]);
    return std::exp(e);
}

double ToneCurve::inverse(double v) const noexcept {
    if (!(v > 0.0)) {
        return 0.0;
    }
    const double l = std::log(v);
    double x = 1.0;
    // Outside the table the result is held at the ends: 1e-12 at the bottom and 1 for v of 1 or
    // more.
    if (l <= entries_[0]) {
        x = 0.0001;
    } else if (l < entries_[kSize - 1]) {
        // With l strictly inside the table, entry k is at most l and entry k + 1 is above it, so
        // the divisor below is positive.
        const auto above = std::upper_bound(entries_.begin(), entries_.end(), l);
        const auto k = static_cast<std::size_t>(above - entries_.begin()) - 1;
        x = x_at(k) + kStep * (l - entries_[k]) / (entries_[k + 1] - entries_[k]);
    }
    return x * x * x;
}

const ToneCurve& white_balance_tone_curve() noexcept {
    // A function-local static: the language runs the constructor once, even when several threads
    // arrive together.
    static const ToneCurve curve(kToneBell);
    return curve;
}

const ToneCurve& color_vibrance_curve() noexcept {
    static const ToneCurve curve(kColorVibranceBell);
    return curve;
}

Color3 linear_srgb_to_prophoto(const Color3& c) noexcept {
    return matrix_times(kSrgbToProPhoto, c);
}

Color3 prophoto_to_linear_srgb(const Color3& c) noexcept {
    return matrix_times(kProPhotoToSrgb, c);
}

double white_balance_reciprocal_temperature(int temperature) noexcept {
    const double t = std::clamp(temperature, -100, 100);
    return std::clamp(0.005975031364931989 * t * t - 2.4290312530637617 * t + 199.92727951374866, 0.0, 600.0);
}

WhiteBalance white_balance_for(int temperature, int tint) noexcept {
    // Clamped before the cache lookup, so out-of-range settings share the entry of the limit they
    // fall to.
    temperature = std::clamp(temperature, -100, 100);
    tint = std::clamp(tint, -100, 100);
    struct Cache {
        bool valid = false;
        int temperature = 0;
        int tint = 0;
        WhiteBalance balance;
    };
    thread_local Cache cache;
    // The valid flag is needed because the default key (0, 0) is also a legitimate request and
    // would otherwise match an unfilled entry.
    if (!cache.valid || cache.temperature != temperature || cache.tint != tint) {
        cache.balance = compute_white_balance(temperature, tint);
        cache.temperature = temperature;
        cache.tint = tint;
        cache.valid = true;
    }
    // Returned by value, so a later call with other settings cannot alter a balance the caller
    // still holds.
    return cache.balance;
}

// The result is still on the white-balance tone scale and may exceed 1; callers must apply the
// inverse curve before using it as linear light.
Color3 balanced_exposure(const WhiteBalance& balance, const Color3& linear_srgb) noexcept {
    Color3 p = linear_srgb_to_prophoto(linear_srgb);
    for (double& v : p) {
        v = clamp_finite(v, 0.0, 1.0);
    }
    const ToneCurve& curve = white_balance_tone_curve();
    p = apply_hue_preserving(p, [&curve](double v) { return curve.forward(v); });
    for (std::size_t c = 0; c < 3; ++c) {
        // Clipping at the scaled white before the matrix lets an overexposed area come out neutral
        // instead of tinted.
        p[c] = clamp_finite(p[c], 0.0, balance.limits[c]);
    }
    p = matrix_times(balance.matrix, p);
    for (double& v : p) {
        v = std::max(v, 0.0);
    }
    return p;
}

Color3 temperature_tint_transfer(int temperature, int tint, const Color3& linear_srgb) noexcept {
    // Zero settings skip the curve and the matrices, so a colour already in 0..1 comes back
    // exactly.
    if (temperature == 0 && tint == 0) {
        return {clamp_finite(linear_srgb[0], 0.0, 1.0), clamp_finite(linear_srgb[1], 0.0, 1.0),
                clamp_finite(linear_srgb[2], 0.0, 1.0)};
    }
    const Color3 safe{adjust_detail::finite_or_zero(linear_srgb[0]), adjust_detail::finite_or_zero(linear_srgb[1]),
                      adjust_detail::finite_or_zero(linear_srgb[2])};
    const Color3 balanced = balanced_exposure(white_balance_for(temperature, tint), safe);
    const ToneCurve& curve = white_balance_tone_curve();
    Color3 out = prophoto_to_linear_srgb(apply_hue_preserving(balanced, [&curve](double v) { return curve.inverse(v); }));
    for (double& v : out) {
        v = clamp_finite(v, 0.0, 1.0);
    }
    return out;
}

NeutralTemperatureTint neutral_temperature_tint(double r, double g, double b) noexcept {
    const Color3 sample{srgb_decode(clamp_finite(r, 0.0, 255.0) / 255.0),
                        srgb_decode(clamp_finite(g, 0.0, 255.0) / 255.0),
                        srgb_decode(clamp_finite(b, 0.0, 255.0) / 255.0)};
    // The untouched sample is the first candidate, so a setting has to beat doing nothing.
    NeutralTemperatureTint best{0, 0, spread(sample)};
    if (std::max({sample[0], sample[1], sample[2]}) == 0.0 || best.score < 1e-9) {
        return best;
    }
    const bool sample_clipped = std::max({sample[0], sample[1], sample[2]}) >= 0.999;
    const auto try_candidate = [&](int t, int tau) {
        const Color3 out = temperature_tint_transfer(t, tau, sample);
        // The small cost for each unit, at most 0.002 in total, favours the mildest setting among
        // nearly equal ones.
        double score = (std::abs(t) + std::abs(tau)) * 1e-5 + spread(out);
        // A clipped result can look neutral just because its channels hit the ceiling, so it is
        // ruled out unless the sample was already that bright.
        if (!sample_clipped && std::max({out[0], out[1], out[2]}) >= 0.999) {
            score = 1e9;
        }
        if (score < best.score) {
            best = {t, tau, score};
        }
    };
    // A coarse grid in steps of 4, 51 × 51 = 2601 candidates, locates the region to refine.
    for (int t = -100; t <= 100; t += 4) {
        for (int tau = -100; tau <= 100; tau += 4) {
            try_candidate(t, tau);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        // Copied because try_candidate changes best during the loops. The second pass searches
        // again around the first one's winner, so the result can move up to 8 units from the grid
        // point.
        const NeutralTemperatureTint centre = best;
        for (int t = std::max(centre.temperature - 4, -100); t <= std::min(centre.temperature + 4, 100); ++t) {
            for (int tau = std::max(centre.tint - 4, -100); tau <= std::min(centre.tint + 4, 100); ++tau) {
                try_candidate(t, tau);
            }
        }
    }
    return best;
}

}  // namespace velmor
