// Synthetic test signals for the portability run, and channel extraction to
// check -m output. Integer arithmetic only, so every machine writes the same
// files.
//   signals DIR             writes the signals into DIR
//   signals channel N IN OUT  writes channel N (1 or 2) of 16-bit stereo IN
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The whole state is one 64-bit word that each draw moves on, so a value depends only on the seed
// and on how many draws came before it.
struct Random {
  uint64_t state;
  uint64_t Next() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Both hi - lo + 1 and the result must fit in int32_t, and hi must not lie below lo. Uniform(-1,
  // 1) takes the draw modulo 3, so 0, 1 or 2 becomes -1, 0 or 1.
  int32_t Uniform(int32_t lo, int32_t hi) {  // inclusive
    return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }
};

// Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536.
int16_t Clip(int64_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// A sine by the integer rotation recurrence (stable, amplitude about `amp`).
struct Oscillator {
  // The output y starts at 0 and x at the amplitude, so the wave begins at a rising zero crossing.
  // With amp 12000 and k 940 the first value is 12000 * 940 >> 16 = 172.
  int64_t x, y;
  int64_t k;  // 2*pi*f/rate in 1/65536
  Oscillator(int64_t amp, int64_t k16) : x(amp), y(0), k(k16) {}
  int64_t Next() {
    x -= (y * k) >> 16;
    // Must use the x just updated above; with the old x the amplitude would grow at every step.
    y += (x * k) >> 16;
    return y;
  }
};

void Write(const std::string& path, const std::vector<int16_t>& samples) {
  std::vector<unsigned char> bytes;
  bytes.reserve(samples.size() * 2);
  for (int16_t s : samples) {
    // Splitting into bytes by value, low byte first, keeps the file the same whatever the
    // machine's own byte order.
    const auto u = static_cast<uint16_t>(s);
    bytes.push_back(static_cast<unsigned char>(u & 0xFF));
    bytes.push_back(static_cast<unsigned char>(u >> 8));
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// The length comes from l alone, so r must hold at least as many samples.
std::vector<int16_t> Interleave(const std::vector<int16_t>& l, const std::vector<int16_t>& r) {
  std::vector<int16_t> s;
  for (size_t i = 0; i < l.size(); ++i) {
    s.push_back(l[i]);
    s.push_back(r[i]);
  }
  return s;
}

// Music-like: two tones, a slow tremolo and some noise.
std::vector<int16_t> Tones(size_t n, Random& rng, int64_t k1, int64_t k2) {
  Oscillator a(12000, k1), b(6000, k2), lfo(1 << 14, 30);
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    // The envelope swings between about 8192 and 24576, which is a gain of 0.5 to 1.5 after the
    // shift by 14. Peaks of 12000 + 6000 thus reach about 27000 and stay inside 16 bits.
    const int64_t env = (1 << 14) + lfo.Next() / 2;
    s[i] = Clip(((a.Next() + b.Next()) * env >> 14) + rng.Uniform(-40, 40));
  }
  return s;
}

void WriteAll(const std::string& dir) {
  // One generator feeds all the signals in turn. Adding, removing or moving a draw changes every
  // random signal written after it.
  Random rng{20240607};
  const auto path = [&](const char* name) { return dir + "/" + name + ".raw"; };

  Write(path("empty"), {});
  Write(path("one-sample"), {-12345});
  Write(path("silence-mono"), std::vector<int16_t>(10000, 0));
  Write(path("dc-mono"), std::vector<int16_t>(9000, 1234));
  Write(path("dc-min-stereo"), std::vector<int16_t>(2 * 6000, -32768));

  std::vector<int16_t> s;
  for (int i = 0; i < 2 * 20000; ++i) s.push_back(static_cast<int16_t>(rng.Next() >> 48));
  Write(path("noise-full-stereo"), s);

  s.clear();
  for (int i = 0; i < 30000; ++i) s.push_back(static_cast<int16_t>(rng.Uniform(-1, 1)));
  Write(path("noise-ternary-mono"), s);

  s.clear();
  // A number is drawn for the silent half of each 5000 samples too, and then multiplied by 0.
  for (int i = 0; i < 30000; ++i) s.push_back(static_cast<int16_t>(rng.Uniform(-7, 7) * (i % 5000 < 2500 ? 1 : 0)));
  Write(path("noise-small-gated-mono"), s);

  s.clear();
  for (int i = 0; i < 24000; ++i) s.push_back(static_cast<int16_t>((i / 50) % 2 ? 32767 : -32768));
  Write(path("square-clip-mono"), s);

  s.clear();
  // i / 2 is the frame number, so both channels carry the same value and the sign flips from frame
  // to frame.
  for (int i = 0; i < 2 * 8192; ++i) s.push_back(static_cast<int16_t>((i / 2) % 2 ? 32767 : -32768));
  Write(path("nyquist-stereo"), s);

  s.clear();
  // The ramp climbs by 97 and wraps about every 676 samples: i = 675 gives 32707, i = 676 gives
  // -32732.
  for (int i = 0; i < 40000; ++i) s.push_back(static_cast<int16_t>((i * 97) % 65536 - 32768));
  Write(path("sawtooth-mono"), s);

  // Chirp: the rotation constant sweeps from low to high frequency.
  s.clear();
  {
    Oscillator o(30000, 100);
    for (int i = 0; i < 50000; ++i) {
      // Only the step changes; x and y carry over, so the sweep has no phase jumps. k ends at
      // 25099.
      o.k = 100 + i / 2;
      s.push_back(Clip(o.Next()));
    }
  }
  Write(path("chirp-mono"), s);

  // Sparse clicks in silence, and decaying noise bursts: transients for the
  // adaptive block planner.
  s.assign(30000, 0);
  // Since C++17 the right side of an assignment is evaluated first, so the level is drawn before
  // the position. A position drawn twice keeps the later level.
  for (int i = 0; i < 40; ++i) s[static_cast<size_t>(rng.Uniform(0, 29999))] = static_cast<int16_t>(rng.Uniform(-32768, 32767));
  Write(path("clicks-mono"), s);

  s.clear();
  for (int i = 0; i < 2 * 30000; ++i) {
    const int t = (i / 2) % 6000;
    // Each burst halves every 300 frames, from 30000 down to 30000 >> 9 = 58, then 3000 frames are
    // silent. The silent frames draw nothing from rng.
    const int64_t amp = t < 3000 ? 30000 >> (t / 300) : 0;
    s.push_back(Clip(amp ? rng.Uniform(-static_cast<int32_t>(amp), static_cast<int32_t>(amp)) : 0));
  }
  Write(path("bursts-stereo"), s);

  // A random walk: strongly low-pass.
  s.clear();
  {
    int64_t v = 0;
    for (int i = 0; i < 40000; ++i) {
      v += rng.Uniform(-300, 300);
      // The leak pulls the walk back towards zero. Steps of 300 all one way would level off only
      // near 76500, so the value still needs clipping.
      v = v * 255 / 256;
      s.push_back(Clip(v));
    }
  }
  Write(path("walk-mono"), s);

  // Stereo pairs for joint coding: equal, opposite, scaled, one silent.
  const std::vector<int16_t> left = Tones(30000, rng, 940, 2370);
  std::vector<int16_t> right(left.size());
  Write(path("tones-mono"), left);
  Write(path("same-stereo"), Interleave(left, left));
  // Widened before the negation, since -(-32768) = 32768 has to be clipped to 32767.
  for (size_t i = 0; i < left.size(); ++i) right[i] = Clip(-static_cast<int64_t>(left[i]));
  Write(path("opposite-stereo"), Interleave(left, right));
  for (size_t i = 0; i < left.size(); ++i) right[i] = Clip(left[i] * 3 / 5 + rng.Uniform(-20, 20));
  Write(path("scaled-stereo"), Interleave(left, right));
  Write(path("one-silent-stereo"), Interleave(left, std::vector<int16_t>(left.size(), 0)));
  const std::vector<int16_t> other = Tones(30000, rng, 3100, 410);
  Write(path("independent-stereo"), Interleave(left, other));

  // Lengths around block boundaries.
  for (int frames : {1, 127, 128, 129, 511, 2047, 2049, 4097, 8191}) {
    // Two named vectors fix the order of the draws. As arguments of one call they could be
    // evaluated in either order, and compilers would then write different files.
    const std::vector<int16_t> a = Tones(static_cast<size_t>(frames), rng, 1500, 5000);
    const std::vector<int16_t> b = Tones(static_cast<size_t>(frames), rng, 1600, 700);
    Write(dir + "/length-" + std::to_string(frames) + "-stereo.raw", Interleave(a, b));
  }

  // Bytes near 128 for the 8-bit mode.
  s.clear();
  {
    Oscillator o(90, 600);
    for (int i = 0; i < 20000; ++i) {
      // Two successive 8-bit samples share one 16-bit value, the earlier in the low byte that
      // Write puts out first. Values stay within roughly 36 to 220, so lo never spills into hi.
      const int lo = 128 + static_cast<int>(o.Next()) + rng.Uniform(-2, 2);
      const int hi = 128 + static_cast<int>(o.Next()) + rng.Uniform(-2, 2);
      s.push_back(static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8))));
    }
  }
  Write(path("u8-tone"), s);
}

int Channel(int channel, const char* in, const char* out) {
  std::ifstream f(in, std::ios::binary);
  if (!f) return 1;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<char> picked;
  // Channel 1 starts at byte 0 and channel 2 at byte 2, both stepping over 4-byte frames. An
  // incomplete sample at the end is dropped.
  for (size_t i = static_cast<size_t>(channel - 1) * 2; i + 1 < bytes.size(); i += 4) {
    picked.push_back(bytes[i]);
    picked.push_back(bytes[i + 1]);
  }
  std::ofstream o(out, std::ios::binary);
  o.write(picked.data(), static_cast<std::streamsize>(picked.size()));
  return o ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A single argument is taken as the directory, which must already exist: nothing here creates
  // it, and the first failed write ends the program with status 1.
  if (argc == 2) {
    WriteAll(argv[1]);
    return 0;
  }
  if (argc == 5 && std::string(argv[1]) == "channel") return Channel(std::atoi(argv[2]), argv[3], argv[4]);
  std::fprintf(stderr, "usage: signals DIR | signals channel N IN OUT\n");
  return 2;
}
