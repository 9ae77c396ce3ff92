/*
 * Packs up to 75 data bits into a 100-bit packet with BCH parity, and reads such a packet back
 * while correcting flipped bits. Both directions share tables built once: the arithmetic of a
 * 128-element field, and one generator polynomial per schema made from it. Encoding divides the
 * data by the generator and keeps the remainder as parity. Decoding computes syndromes, derives an
 * error locator, flips the positions it names and returns nothing if the result fails its checks.
 * Both sides must pad the data to whole bytes in the same way, or the parity will not agree.
 */
#include "ai/trustmark.h"

#include <algorithm>
#include <cstddef>

namespace velmor::trustmark {

namespace {

// GF(2^7) with α = 2 and the field polynomial x^7 + x^3 + 1.
struct Field {
    // exp[i] is α^i and log is its inverse. log[0] has no meaning and stays 0, so multiply tests
    // both operands and divide its dividend before the lookup.
    std::array<int, 128> exp{};
    std::array<int, 128> log{};

    Field() {
        int value = 1;
        for (int i = 0; i < 127; ++i) {
            exp[static_cast<std::size_t>(i)] = value;
            log[static_cast<std::size_t>(value)] = i;
            value <<= 1;
            // A set bit 7 is an x^7 term, which the XOR replaces by x^3 + 1: α^6 = 64 doubles to
            // 128, and 128 ^ 0x89 = 9 = α^7.
            if ((value & 0x80) != 0) {
                value ^= 0x89;
            }
        }
        exp[127] = 1;
    }

    [[nodiscard]] static int reduce(int exponent) noexcept {
        // In C++ the remainder of a negative number is not positive, and the root search in
        // decode_packet passes negative exponents: −1 stays −1 here and then becomes 126.
        const int r = exponent % 127;
        return r < 0 ? r + 127 : r;
    }
    [[nodiscard]] int power(int exponent) const noexcept { return exp[static_cast<std::size_t>(reduce(exponent))]; }
    [[nodiscard]] int multiply(int a, int b) const noexcept {
        if (a == 0 || b == 0) {
            return 0;
        }
        return power(log[static_cast<std::size_t>(a)] + log[static_cast<std::size_t>(b)]);
    }
    // b must not be 0. decode_packet divides only by 1 or by an earlier non-zero discrepancy.
    [[nodiscard]] int divide(int a, int b) const noexcept {
        if (a == 0) {
            return 0;
        }
        return power(log[static_cast<std::size_t>(a)] - log[static_cast<std::size_t>(b)]);
    }
};

const Field& field() {
    static const Field tables;
    return tables;
}

Schema known(Schema schema) noexcept {
    switch (schema) {
        case Schema::BCH_SUPER:
        case Schema::BCH_5:
        case Schema::BCH_4:
        case Schema::BCH_3:
            return schema;
    }
    return Schema::BCH_5;
}

// A binary BCH code correcting t errors. For the four values of t in use the generator has degree
// 7 × t (56, 35, 28, 21), which fills the packet to exactly 96 bits after 40, 61, 68 or 75 data
// bits.
struct Bch {
    int t = 0;
    Bits generator;  // highest power first, leading 1

    explicit Bch(int correctable) : t(correctable) {
        const Field& gf = field();
        std::array<bool, 127> marked{};
        // Marks the exponents of the generator's roots: odd i up to 2t − 1 and their doublings mod
        // 127, which also cover the even powers up to 2t. From 1 the cycle is 1, 2, 4, 8, 16, 32,
        // 64 and then 1 again.
        for (int i = 1; i <= 2 * t - 1; i += 2) {
            int j = i;
            for (int k = 0; k < 7; ++k) {
                marked[static_cast<std::size_t>(j % 127)] = true;
                j = (j * 2) % 127;
            }
        }
        std::vector<int> poly{1};  // lowest power first
        for (int j = 0; j < 127; ++j) {
            if (!marked[static_cast<std::size_t>(j)]) {
                continue;
            }
            const int root = gf.power(j);
            std::vector<int> next(poly.size() + 1, 0);
            for (std::size_t k = 0; k < next.size(); ++k) {
                const int times_root = k < poly.size() ? gf.multiply(poly[k], root) : 0;
                const int shifted = k > 0 ? poly[k - 1] : 0;
                next[k] = times_root ^ shifted;
            }
            poly = std::move(next);
        }
        generator.assign(poly.rbegin(), poly.rend());
        // The roots come in complete doubling cycles, so the product has only the coefficients 0
        // and 1, and parity can XOR them straight into the data.
        for (std::uint8_t& coefficient : generator) {
            coefficient &= 1;
        }
    }

    [[nodiscard]] int degree() const noexcept { return static_cast<int>(generator.size()) - 1; }

    // The zeros go between data and parity: 61 bits become 64, 68 become 72, 75 become 80. They
    // are not stored in the packet, so decode_packet has to insert them again.
    [[nodiscard]] static Bits padded(const Bits& bits) {
        Bits out = bits;
        while (out.size() % 8 != 0) {
            out.push_back(0);
        }
        return out;
    }

    // Long division: the generator's leading 1 clears work[i] at each step, which leaves the
    // remainder in the last deg elements. This needs elements of 0 or 1, so encode_packet
    // normalises its bits first.
    [[nodiscard]] Bits parity(const Bits& data) const {
        Bits work = padded(data);
        const std::size_t length = work.size();
        const auto deg = static_cast<std::size_t>(degree());
        work.resize(length + deg, 0);
        for (std::size_t i = 0; i < length; ++i) {
            if (work[i] != 0) {
                for (std::size_t k = 0; k <= deg; ++k) {
                    work[i + k] ^= generator[k];
                }
            }
        }
        return Bits(work.end() - static_cast<std::ptrdiff_t>(deg), work.end());
    }
};

const Bch& bch_for(Schema schema) {
    // The schema number is the index, so the order must follow the enum, and each t must match
    // schema_correctable_bits.
    static const std::array<Bch, 4> codes{Bch(8), Bch(5), Bch(4), Bch(3)};
    return codes[static_cast<std::size_t>(known(schema))];
}

}  // namespace

std::string_view schema_name(Schema schema) noexcept {
    switch (known(schema)) {
        case Schema::BCH_SUPER:
            return "BCH_SUPER";
        case Schema::BCH_4:
            return "BCH_4";
        case Schema::BCH_3:
            return "BCH_3";
        case Schema::BCH_5:
            break;
    }
    return "BCH_5";
}

std::optional<Schema> schema_from_name(std::string_view name) noexcept {
    for (const Schema schema : {Schema::BCH_SUPER, Schema::BCH_5, Schema::BCH_4, Schema::BCH_3}) {
        if (schema_name(schema) == name) {
            return schema;
        }
    }
    return std::nullopt;
}

int schema_data_bits(Schema schema) noexcept {
    switch (known(schema)) {
        case Schema::BCH_SUPER:
            return 40;
        case Schema::BCH_4:
            return 68;
        case Schema::BCH_3:
            return 75;
        case Schema::BCH_5:
            break;
    }
    return 61;
}

int schema_correctable_bits(Schema schema) noexcept {
    switch (known(schema)) {
        case Schema::BCH_SUPER:
            return 8;
        case Schema::BCH_4:
            return 4;
        case Schema::BCH_3:
            return 3;
        case Schema::BCH_5:
            break;
    }
    return 5;
}

Bits text_to_bits(std::string_view text) {
    Bits bits;
    bits.reserve(text.size() * 7);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        for (int bit = 6; bit >= 0; --bit) {
            bits.push_back(static_cast<std::uint8_t>((byte >> bit) & 1U));
        }
    }
    return bits;
}

std::string bits_to_text(const Bits& bits) {
    std::string text;
    for (std::size_t start = 0; start + 7 <= bits.size(); start += 7) {
        int code = 0;
        for (std::size_t k = 0; k < 7; ++k) {
            code = (code << 1) | (bits[start + k] & 1);
        }
        text.push_back(static_cast<char>(code));
    }
    // NULs go before spaces because the zero padding of a short text comes last. A NUL elsewhere,
    // even just before a trailing space, survives and makes the printable test fail.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code >= 32 && code <= 126;
    });
    return printable ? text : std::string();
}

std::string bits_to_hex(const Bits& bits) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string hex = "0x";
    for (std::size_t start = 0; start < bits.size(); start += 4) {
        int digit = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = start + k;
            digit = (digit << 1) | (at < bits.size() ? (bits[at] & 1) : 0);
        }
        hex.push_back(kDigits[static_cast<std::size_t>(digit)]);
    }
    return hex;
}

Packet encode_packet(Bits bits, Schema schema) {
    schema = known(schema);
    const auto data_bits = static_cast<std::size_t>(schema_data_bits(schema));
    bits.resize(data_bits, 0);
    for (std::uint8_t& bit : bits) {
        bit = bit != 0 ? 1 : 0;
    }
    Bits parity = bch_for(schema).parity(bits);
    parity.resize(96 - data_bits, 0);
    Packet packet{};
    std::copy(bits.begin(), bits.end(), packet.begin());
    std::copy(parity.begin(), parity.end(), packet.begin() + static_cast<std::ptrdiff_t>(data_bits));
    const auto number = static_cast<unsigned>(schema);
    packet[98] = static_cast<std::uint8_t>((number >> 1) & 1U);
    packet[99] = static_cast<std::uint8_t>(number & 1U);
    return packet;
}

std::optional<DecodedPacket> decode_packet(const Packet& packet) {
    // The schema bits lie outside the 96 bits the code covers and are taken as read. Two bits can
    // only give 0 to 3: 1 and 0 mean BCH_4.
    const auto schema = static_cast<Schema>(2 * (packet[98] & 1) + (packet[99] & 1));
    const auto data_bits = static_cast<std::size_t>(schema_data_bits(schema));
    const int t = schema_correctable_bits(schema);
    const Bch& code = bch_for(schema);
    const Field& gf = field();

    Bits data(data_bits);
    for (std::size_t i = 0; i < data_bits; ++i) {
        data[i] = packet[i] & 1;
    }
    Bits word = Bch::padded(data);
    const std::size_t padded_length = word.size();
    for (std::size_t i = data_bits; i < 96; ++i) {
        word.push_back(packet[i] & 1);
    }
    const int n = static_cast<int>(word.size());

    // Position m stands for the power x^(n − 1 − m).
    const int two_t = 2 * t;
    std::vector<int> syndromes(static_cast<std::size_t>(two_t) + 1, 0);
    bool clean = true;
    // Each syndrome is the word evaluated at α^l. The generator has roots at α^1 to α^2t, so an
    // intact word gives 0 for every l.
    for (int l = 1; l <= two_t; ++l) {
        int s = 0;
        for (int m = 0; m < n; ++m) {
            if (word[static_cast<std::size_t>(m)] != 0) {
                s ^= gf.power(l * (n - 1 - m));
            }
        }
        syndromes[static_cast<std::size_t>(l)] = s;
        clean = clean && s == 0;
    }
    if (clean) {
        return DecodedPacket{schema, std::move(data), 0};
    }

    // Berlekamp–Massey.
    const auto size = static_cast<std::size_t>(two_t) + 1;
    // locator describes the errors found so far and length is their number. previous and b hold
    // the locator and discrepancy from before length last grew, and shift counts the steps since.
    // With one error at power e, the first step gives 1 + α^e·x and length 1, and the next
    // discrepancy is 0.
    std::vector<int> locator(size, 0);
    std::vector<int> previous(size, 0);
    locator[0] = 1;
    previous[0] = 1;
    int length = 0;
    int b = 1;
    int shift = 1;
    for (int k = 0; k < two_t; ++k) {
        int delta = syndromes[static_cast<std::size_t>(k) + 1];
        for (int i = 1; i <= length; ++i) {
            delta ^= gf.multiply(locator[static_cast<std::size_t>(i)], syndromes[static_cast<std::size_t>(k + 1 - i)]);
        }
        if (delta == 0) {
            ++shift;
            continue;
        }
        const std::vector<int> saved = locator;
        if (shift <= two_t) {
            const int factor = gf.divide(delta, b);
            for (std::size_t j = 0; j + static_cast<std::size_t>(shift) < size; ++j) {
                locator[j + static_cast<std::size_t>(shift)] ^= gf.multiply(factor, previous[j]);
            }
        }
        if (2 * length <= k) {
            length = k + 1 - length;
            previous = saved;
            b = delta;
            shift = 1;
        } else {
            ++shift;
        }
    }
    if (length > t) {
        return std::nullopt;
    }

    // Chien search over the word's own positions.
    int flipped = 0;
    // Position m is wrong when the locator is 0 at α^−e. Only exponents below n are tried, so for
    // BCH_5 with n = 99 a root at 99 to 126 is missed and leaves flipped short of length.
    for (int m = 0; m < n; ++m) {
        const int e = n - 1 - m;
        int sum = 0;
        for (std::size_t i = 0; i < size; ++i) {
            sum ^= gf.multiply(locator[i], gf.power(-e * static_cast<int>(i)));
        }
        if (sum == 0) {
            word[static_cast<std::size_t>(m)] ^= 1;
            ++flipped;
        }
    }
    if (flipped != length) {
        return std::nullopt;
    }
    // The pad bits are known zeros that were never in the packet, so a flip among them proves the
    // correction wrong.
    for (std::size_t i = data_bits; i < padded_length; ++i) {
        if (word[i] != 0) {
            return std::nullopt;
        }
    }
    Bits corrected(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(data_bits));
    const Bits parity = code.parity(corrected);
    if (!std::equal(parity.begin(), parity.end(), word.begin() + static_cast<std::ptrdiff_t>(padded_length),
                    word.end())) {
        return std::nullopt;
    }
    // length equals flipped here and counts repaired parity bits as well as data bits.
    return DecodedPacket{schema, std::move(corrected), length};
}

}  // namespace velmor::trustmark
