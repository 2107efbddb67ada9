// Makes the boundary vectors of tests/data/boundary (see its README): streams
// whose records were built directly, not by the encoder, so that their
// reconstructions sit on rounding boundaries where a decoder that does not
// follow the floating-point rules of docs/format.md rounds differently.
//   make_boundary_vectors FOLDER
// writes FOLDER/NAME.zev and FOLDER/NAME.out (what extraction restores, by
// the project's decoder) for each vector, and FOLDER/records.txt, which
// lists each record with the deviation it catches and the sample where it
// does. The same program gives the same bytes on every machine.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/library_trig.h"
#include "boundary/make/boundary_search.h"
#include "boundary/plain_reconstruction.h"
#include "common/byte_io.h"
#include "decode/decoder.h"
#include "encode/quantise.h"
#include "entropy/block_payload.h"
#include "format/format.h"
#include "format/numeric.h"
#include "format/reconstruction.h"
#include "format/stream_header.h"

namespace zevo::test {
namespace {

struct Record {
  int logm = 7;
  std::vector<int32_t> TK;  // empty for a zero record
  std::string pins;         // the deviation it catches, and where
};

struct Frame {
  std::vector<Record> channels[2];
  int lag = kNoLag;  // channel 2 predicted with this lag
};

struct BoundaryVector {
  std::string name;
  bool stereo = false;
  int frameLogm = 12;
  uint32_t sampleCount = 0;
  std::vector<Frame> frames;
};

// The deviations, each a plain reconstruction with one rule broken.
struct Deviants {
  PlainReconstruction halfToEven{{.rounding = Rounding::kHalfToEven}};
  PlainReconstruction fourMultiply{{.fourMultiplyRotation = true}};
  PlainReconstruction withFma{{.trig = WithLibraryErrors(LibraryErrorsOfPath(true))}};
  PlainReconstruction withoutFma{{.trig = WithLibraryErrors(LibraryErrorsOfPath(false))}};
};

// The record, its listing naming what it pins and the first sample that
// the deviant rounds differently.
Record Pinning(int logm, std::vector<int32_t> TK, PlainReconstruction& deviant, const std::string& rule) {
  std::vector<double> exact(TK.size());
  DctWorkspace workspace;
  ReconstructBlock(TK.data(), logm, exact.data(), workspace);
  const std::vector<double> moved = deviant.Unrounded(TK, logm);
  size_t i = 0;
  while (i + 1 < exact.size() && deviant.Round(moved[i]) == RoundHalfAway(exact[i])) ++i;
  char where[160];
  std::snprintf(where, sizeof where, "; sample %zu: %.17g rounds to %d, the deviant's %.17g to %d", i, exact[i],
                RoundHalfAway(exact[i]), moved[i], deviant.Round(moved[i]));
  return {logm, std::move(TK), rule + where};
}

Record DcRecord(Deviants& d, int logm, int32_t dc) {
  std::vector<int32_t> TK(size_t{1} << logm);
  TK[0] = dc;
  return Pinning(logm, TK, d.halfToEven, "RoundHalfAway (a lone DC coefficient)");
}

Record HalfRecord(Deviants& d, int logm, uint32_t seed) {
  BoundarySpace space;
  space.logm = logm;
  return Pinning(logm, FindBoundaryTK(space, {&d.halfToEven}, seed), d.halfToEven, "RoundHalfAway");
}

Record RotationRecord(Deviants& d, int logm, uint32_t seed) {
  BoundarySpace space;
  space.logm = logm;
  return Pinning(logm, FindBoundaryTK(space, {&d.fourMultiply}, seed), d.fourMultiply, "the three-multiply rotation");
}

// The record for one of the library's errors: it must also catch each full
// set of the library's errors that holds this one.
Record TrigRecord(Deviants& d, const LibraryTrigError& error, uint32_t seed) {
  PlainReconstruction alone({.trig = WithLibraryErrors({error})});
  std::vector<PlainReconstruction*> deviants = {&alone};
  if (error.withFma) deviants.push_back(&d.withFma);
  if (error.withoutFma) deviants.push_back(&d.withoutFma);
  BoundarySpace space;
  space.logm = error.logm;
  space.oddBase = true;
  if (error.feed != 0) space.basePositions = {error.feed};
  char rule[96];
  std::snprintf(rule, sizeof rule, "correctly rounded %s(%a)", error.sine ? "sin" : "cos", error.angle);
  return Pinning(error.logm, FindBoundaryTK(space, deviants, seed), alone, rule);
}

// Records in order, into frames that they fill up to N, zero records
// filling what the next one would overrun (at most four records a frame).
std::vector<Frame> MonoFrames(const std::vector<Record>& records, int frameLogm) {
  const int N = 1 << frameLogm;
  std::vector<Frame> frames;
  int fill = N;
  const auto close = [&] {
    for (int gap = N - fill; gap > 0; gap &= gap - 1) {
      frames.back().channels[0].push_back({std::countr_zero(static_cast<unsigned>(gap)), {}, ""});
    }
    if (!frames.empty() && frames.back().channels[0].size() > 4) {
      std::fprintf(stderr, "a frame of more than four records\n");
      std::exit(1);
    }
  };
  for (const Record& r : records) {
    const int len = 1 << r.logm;
    if (fill + len > N) {
      close();
      frames.emplace_back();
      fill = 0;
    }
    frames.back().channels[0].push_back(r);
    fill += len;
  }
  close();
  return frames;
}

std::vector<BoundaryVector> Plan(Deviants& d) {
  std::vector<BoundaryVector> vectors;

  BoundaryVector half{"half-away", false, 10, 2048, {}};
  half.frames = MonoFrames({DcRecord(d, 8, 10), DcRecord(d, 8, -18), HalfRecord(d, 9, 101), HalfRecord(d, 10, 102)}, 10);
  vectors.push_back(half);

  BoundaryVector rotation{"rotation", false, 12, 8192, {}};
  rotation.frames = MonoFrames({RotationRecord(d, 12, 201), RotationRecord(d, 11, 202), RotationRecord(d, 10, 203),
                                RotationRecord(d, 9, 204), RotationRecord(d, 9, 205)},
                               12);
  vectors.push_back(rotation);

  std::vector<Record> trig;
  for (size_t e = 0; e < kLibraryTrigErrors.size(); ++e) {
    trig.push_back(TrigRecord(d, kLibraryTrigErrors[e], 301 + static_cast<uint32_t>(e)));
  }
  BoundaryVector library{"library-trig", false, 12, 0, MonoFrames(trig, 12)};
  library.sampleCount = static_cast<uint32_t>(library.frames.size()) << 12;
  vectors.push_back(library);

  // Stereo with prediction, and a final frame of 500 samples whose channel 2
  // record (512) is shorter than channel 1's (1024): with the lag 20 the
  // last samples restored mirror channel 1 at 512, the length of channel
  // 2's record.
  BoundaryVector joint{"joint", true, 10, 1024 + 500, std::vector<Frame>(2)};
  joint.frames[0].channels[0] = {RotationRecord(d, 7, 401), RotationRecord(d, 7, 402), RotationRecord(d, 8, 403),
                                 HalfRecord(d, 9, 404)};
  joint.frames[0].channels[1] = {TrigRecord(d, kLibraryTrigErrors[0], 405)};
  joint.frames[0].lag = -3;
  joint.frames[1].channels[0] = {RotationRecord(d, 10, 406)};
  joint.frames[1].channels[1] = {HalfRecord(d, 9, 407)};
  joint.frames[1].lag = 20;
  vectors.push_back(joint);
  return vectors;
}

std::vector<uint8_t> WriteStream(const BoundaryVector& v, std::string& listing) {
  MemorySink sink;
  StreamHeader header;
  header.flags = static_cast<uint8_t>(kAdaptiveBlocksFlag | (v.frameLogm - kMinLogm));
  if (v.stereo) header.flags |= kStereoFlag | kJointStereoFlag;
  header.sampleCount = v.sampleCount;
  WriteStreamHeader(header, sink);
  PayloadWorkspace workspace;
  for (size_t f = 0; f < v.frames.size(); ++f) {
    for (int c = 0; c < (v.stereo ? 2 : 1); ++c) {
      for (const Record& r : v.frames[f].channels[c]) {
        const size_t offset = sink.Position();
        if (r.TK.empty()) {
          WriteZeroRecord(r.logm, sink);
          continue;
        }
        const int n = 1 << r.logm;
        std::vector<int8_t> CB(static_cast<size_t>(n / kBandSize));
        ChooseBandCodes(r.TK.data(), n / kBandSize, CB.data());
        const std::vector<int16_t> residuals(static_cast<size_t>(n));
        const int lag = c == 1 ? v.frames[f].lag : kNoLag;
        WriteBlockPayloadWithModel(r.logm, residuals.data(), CB.data(), r.TK.data(), true, lag, sink, workspace);
        char line[256];
        std::snprintf(line, sizeof line, "%s frame %zu channel %d offset %zu logm %d: %s\n", v.name.c_str(), f, c + 1,
                      offset, r.logm, r.pins.c_str());
        listing += line;
      }
    }
  }
  sink.Flush();
  return sink.Data();
}

std::vector<uint8_t> Extract(const std::vector<uint8_t>& stream) {
  MemorySource source(stream);
  MemorySink sink;
  DecodeStream(source, sink, {}, nullptr);
  return sink.Data();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace
}  // namespace zevo::test

int main(int argc, char** argv) {
  using namespace zevo::test;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_boundary_vectors FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  Deviants deviants;
  std::string listing;
  for (const BoundaryVector& v : Plan(deviants)) {
    const std::vector<uint8_t> stream = WriteStream(v, listing);
    WriteFile(folder + "/" + v.name + ".zev", stream);
    WriteFile(folder + "/" + v.name + ".out", Extract(stream));
  }
  WriteFile(folder + "/records.txt", std::vector<uint8_t>(listing.begin(), listing.end()));
  return 0;
}
