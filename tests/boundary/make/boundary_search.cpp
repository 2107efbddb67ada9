#include "boundary/make/boundary_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

#include "format/numeric.h"
#include "format/reconstruction.h"

namespace zevo::test {

namespace {

// Reach of each of the three parts (base, tuner 1, tuner 2) on any sample.
constexpr double kReach = 8000;
constexpr int kExtraBasePositions = 3;
constexpr double kWindow = 0x1p-35;  // the model's distance from a half
constexpr int kSamplesPerBase = 24;
constexpr int kAttempts = 400;

// A number from lo to hi from the generator's raw output: the standard
// distributions differ between libraries.
int Uniform(std::mt19937& random, int lo, int hi) {
  return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1));
}

double Fraction(double x) { return x - std::floor(x); }

// The fractions of x0 + t b for t = -reach .. reach, in as many buckets as
// there are fractions, so that those near a value are found at once.
class FractionBuckets {
 public:
  void Fill(double x0, double b, int reach) {
    reach_ = reach;
    const size_t count = 2 * static_cast<size_t>(reach) + 1;
    fraction_.resize(count);
    start_.assign(count + 1, 0);
    for (size_t j = 0; j < count; ++j) {
      fraction_[j] = Fraction(x0 + (static_cast<int>(j) - reach) * b);
      ++start_[Bucket(fraction_[j]) + 1];
    }
    for (size_t k = 0; k < count; ++k) start_[k + 1] += start_[k];
    next_.assign(start_.begin(), start_.end() - 1);
    byBucket_.resize(count);
    for (size_t j = 0; j < count; ++j) byBucket_[next_[Bucket(fraction_[j])]++] = j;
  }

  // Calls found(t) for each t whose fraction is within window of f, around
  // the circle.
  template <typename Found>
  void Near(double f, double window, Found found) const {
    const size_t last = Bucket(Fraction(f + window));
    for (size_t k = Bucket(Fraction(f - window));; k = (k + 1) % (start_.size() - 1)) {
      for (size_t e = start_[k]; e < start_[k + 1]; ++e) {
        const size_t j = byBucket_[e];
        if (std::fabs(Fraction(fraction_[j] - f + 0.5) - 0.5) <= window) found(static_cast<int>(j) - reach_);
      }
      if (k == last) break;
    }
  }

 private:
  size_t Bucket(double fraction) const {
    const size_t count = fraction_.size();
    return std::min(static_cast<size_t>(fraction * static_cast<double>(count)), count - 1);
  }

  int reach_ = 0;
  std::vector<double> fraction_;  // by t + reach
  std::vector<size_t> start_;     // bucket k: entries start_[k] .. start_[k + 1] - 1 of byBucket_
  std::vector<size_t> byBucket_;  // t + reach, bucket after bucket
  std::vector<size_t> next_;      // while filling
};

class Tuning {
 public:
  Tuning(int logm, std::mt19937& random) : logm_(logm), n_(1 << logm), random_(random) {
    // No coefficient moves a sample by more than step * sqrt(2) / N.
    const double unit = QuantisationStep(logm) * std::sqrt(2.0) / n_;
    reach_ = static_cast<int>(kReach / unit);
  }

  std::vector<double> Reconstruct(const std::vector<int32_t>& TK) {
    std::vector<double> x(static_cast<size_t>(n_));
    ReconstructBlock(TK.data(), logm_, x.data(), workspace_);
    return x;
  }

  // Positions step apart from first: odd ones, even ones, or all.
  int Position(int first, int step) { return first + step * Uniform(random_, 0, (n_ - 1 - first) / step); }

  std::vector<int32_t> Base(const BoundarySpace& space) {
    std::vector<int32_t> TK(static_cast<size_t>(n_));
    std::vector<int> all = space.basePositions;
    for (int e = 0; e < kExtraBasePositions; ++e) all.push_back(space.oddBase ? Position(1, 2) : Position(0, 1));
    const int each = reach_ / static_cast<int>(all.size());
    for (int p : all) TK[static_cast<size_t>(p)] = Uniform(random_, 1, each) * (Uniform(random_, 0, 1) ? 1 : -1);
    return TK;
  }

  int Tuner(const BoundarySpace& space, const std::vector<int32_t>& TK) {
    for (;;) {
      const int p = space.oddBase ? Position(0, 2) : Position(0, 1);
      if (TK[static_cast<size_t>(p)] == 0) return p;
    }
  }

  // The pairs (t1, t2) that the model puts within kWindow of a half at a
  // sample where the base gives x0 and the tuners alone b1 and b2.
  std::vector<std::pair<int, int>> NearHalf(double x0, double b1, double b2) {
    first_.Fill(x0, b1, reach_);
    std::vector<std::pair<int, int>> found;
    for (int t2 = -reach_; t2 <= reach_; ++t2) {
      first_.Near(Fraction(0.5 - t2 * b2), kWindow, [&](int t1) { found.emplace_back(t1, t2); });
    }
    return found;
  }

  int N() const { return n_; }

 private:
  const int logm_, n_;
  std::mt19937& random_;
  int reach_ = 0;
  DctWorkspace workspace_;
  FractionBuckets first_;
};

// The samples to aim at. When the tuners leave the deviant's difference
// from the exact base alone, where it is largest: a boundary between the
// two is likelier the further apart they are. Otherwise any.
std::vector<size_t> Targets(const BoundarySpace& space, const std::vector<int32_t>& base,
                            const std::vector<double>& exact, PlainReconstruction& deviant, std::mt19937& random) {
  std::vector<size_t> targets(exact.size());
  for (size_t i = 0; i < exact.size(); ++i) targets[i] = i;
  for (size_t i = targets.size(); i > 1; --i) std::swap(targets[i - 1], targets[random() % i]);
  if (space.oddBase) {
    const std::vector<double> moved = deviant.Unrounded(base, space.logm);
    const auto gap = [&](size_t i) { return std::fabs(moved[i] - exact[i]); };
    std::stable_sort(targets.begin(), targets.end(), [&](size_t a, size_t b) { return gap(a) > gap(b); });
    while (!targets.empty() && gap(targets.back()) == 0) targets.pop_back();
  }
  targets.resize(std::min(targets.size(), static_cast<size_t>(kSamplesPerBase)));
  return targets;
}

// Whether the deviant rounds some sample of TK differently from exact.
bool RoundsDifferently(const std::vector<int32_t>& TK, int logm, const std::vector<double>& exact,
                       PlainReconstruction& deviant) {
  const std::vector<double> moved = deviant.Unrounded(TK, logm);
  for (size_t i = 0; i < exact.size(); ++i) {
    if (deviant.Round(moved[i]) != RoundHalfAway(exact[i])) return true;
  }
  return false;
}

}  // namespace

std::vector<int32_t> FindBoundaryTK(const BoundarySpace& space, const std::vector<PlainReconstruction*>& deviants,
                                    uint32_t seed) {
  std::mt19937 random(seed);
  Tuning tuning(space.logm, random);
  const auto n = static_cast<size_t>(tuning.N());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::vector<int32_t> base = tuning.Base(space);
    const int k1 = tuning.Tuner(space, base);
    int k2 = tuning.Tuner(space, base);
    while (k2 == k1) k2 = tuning.Tuner(space, base);
    std::vector<int32_t> unit(n);
    unit[static_cast<size_t>(k1)] = 1;
    const std::vector<double> b1 = tuning.Reconstruct(unit);
    unit[static_cast<size_t>(k1)] = 0;
    unit[static_cast<size_t>(k2)] = 1;
    const std::vector<double> b2 = tuning.Reconstruct(unit);
    const std::vector<double> x0 = tuning.Reconstruct(base);
    for (const size_t i : Targets(space, base, x0, *deviants[0], random)) {
      for (const auto& [t1, t2] : tuning.NearHalf(x0[i], b1[i], b2[i])) {
        std::vector<int32_t> TK = base;
        TK[static_cast<size_t>(k1)] = t1;
        TK[static_cast<size_t>(k2)] = t2;
        const std::vector<double> exact = tuning.Reconstruct(TK);
        bool all = true;
        for (PlainReconstruction* deviant : deviants) all = all && RoundsDifferently(TK, space.logm, exact, *deviant);
        if (all) return TK;
      }
    }
  }
  std::fprintf(stderr, "no boundary found for logm %d, seed %u\n", space.logm, seed);
  std::exit(1);
}

}  // namespace zevo::test
