/*
 * Everything here derives from one integer hash of a lattice point and a seed. The gradient noise
 * picks its corner directions from that hash, and the two fractal functions sum several octaves of
 * the noise at rising frequency. No function keeps mutable state, so rows can be computed on
 * several threads in any order.
 */
#pragma once
// Seeded hash noise: the same seed gives the same world on every run.
#include <cmath>
#include <cstdint>

namespace mapgen {

inline std::uint32_t hash3(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                    static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// Uniform in [0, 1).
inline float hash01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  // Dropping 8 bits leaves 24, which a float holds exactly, so the largest result is
  // 16777215/16777216 and rounding cannot reach 1.
  return static_cast<float>(hash3(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

inline float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// Gradient noise in about [-0.7, 0.7].
inline float perlin(float x, float y, std::uint32_t seed) {
  static const float gradients[16][2] = {
      {1.0f, 0.0f},        {0.9239f, 0.3827f},  {0.7071f, 0.7071f},  {0.3827f, 0.9239f},
      {0.0f, 1.0f},        {-0.3827f, 0.9239f}, {-0.7071f, 0.7071f}, {-0.9239f, 0.3827f},
      {-1.0f, 0.0f},       {-0.9239f, -0.3827f}, {-0.7071f, -0.7071f}, {-0.3827f, -0.9239f},
      {0.0f, -1.0f},       {0.3827f, -0.9239f}, {0.7071f, -0.7071f}, {0.9239f, -0.3827f}};
  // Floor rather than truncation keeps cells continuous below zero: x = -0.25 gives cell -1 and
  // offset 0.75.
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const auto ix = static_cast<std::int32_t>(fx);
  const auto iy = static_cast<std::int32_t>(fy);
  const float dx = x - fx;
  const float dy = y - fy;
  auto corner = [&](std::int32_t cx, std::int32_t cy, float ox, float oy) {
    const float* g = gradients[hash3(ix + cx, iy + cy, seed) & 15u];
    return g[0] * ox + g[1] * oy;
  };
  const float n00 = corner(0, 0, dx, dy);
  const float n10 = corner(1, 0, dx - 1.0f, dy);
  const float n01 = corner(0, 1, dx, dy - 1.0f);
  const float n11 = corner(1, 1, dx - 1.0f, dy - 1.0f);
  const float u = fade(dx);
  const float v = fade(dy);
  const float a = n00 + (n10 - n00) * u;
  const float b = n01 + (n11 - n01) * u;
  return a + (b - a) * v;
}

// Fractal sum of octaves, normalised to about [-1, 1].
inline float fbm(float x, float y, int octaves, std::uint32_t seed, float gain = 0.5f) {
  float sum = 0.0f;
  float amplitude = 1.0f;
  float norm = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * perlin(x, y, seed + static_cast<std::uint32_t>(i) * 1013u);
    norm += amplitude;
    amplitude *= gain;
    x = x * 2.03f + 17.1f;
    y = y * 2.03f - 9.7f;
  }
  // Dividing by the summed amplitudes keeps the range independent of the octave count, which must
  // be at least 1. The factor 1.45 stretches perlin's 0.7 to about 1.
  return sum / norm * 1.45f;
}

// Ridged fractal in [0, 1]: sharp crests where the noise crosses zero.
inline float ridged(float x, float y, int octaves, std::uint32_t seed) {
  float sum = 0.0f;
  float amplitude = 1.0f;
  float norm = 0.0f;
  float weight = 1.0f;
  for (int i = 0; i < octaves; ++i) {
    float r = 1.0f - std::fabs(perlin(x, y, seed + static_cast<std::uint32_t>(i) * 7919u) * 1.4f);
    r = r * r * weight;
    // Each octave is damped by the one before, so fine detail gathers on crests. Noise of 0.5
    // gives r = 0.3, squared 0.09, and a weight of 0.135 for the next octave; noise of 0 keeps the
    // full weight.
    weight = std::fmin(1.0f, r * 1.5f);
    sum += amplitude * r;
    norm += amplitude;
    amplitude *= 0.5f;
    x = x * 2.07f + 5.3f;
    y = y * 2.07f + 11.9f;
  }
  return sum / norm;
}

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float smoothstep(float a, float b, float v) {
  // Needs a != b, as the span is a divisor.
  const float t = clamp01((v - a) / (b - a));
  return t * t * (3.0f - 2.0f * t);
}
inline float mix(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace mapgen
