#pragma once

// The mathematical constants of the circuit model and the decomposition code, as the correctly
// rounded doubles, so that every source computes with the same bits. The multiples of pi are exact:
// scaling by a power of two does not round.

namespace Zelqor3 {

inline constexpr double pi = 3.141592653589793;
inline constexpr double half_pi = pi / 2;
inline constexpr double quarter_pi = pi / 4;
inline constexpr double two_pi = 2 * pi;

// 1/sqrt(2), written out so that every entry built from it is exact and reproducible.
inline constexpr double inv_sqrt2 = 0.7071067811865476;

}  // namespace Zelqor3
