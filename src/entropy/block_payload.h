// The payload of a transform record: record type byte, lag byte, range
// byte, the arithmetic-coded residual section, then the bit-packed CB and TK
// sections with padding to a byte boundary.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/byte_io.h"
#include "entropy/ac.h"
#include "entropy/lookup_model.h"
#include "format/format.h"

namespace zevo {

// Storage reused from record to record, owned by the stream coder.
struct PayloadWorkspace {
  SymbolModel model;
  std::vector<int32_t> dCB;  // the writer's CB differences
  // The reader's fixed residual models by M (six bits), each made when
  // first needed.
  std::array<std::unique_ptr<const LookupModel>, 64> fixedModels;
};

// Writes the type byte (and the lag byte when lag != kNoLag) and the payload
// of a sub-block of 2^logm samples. CB and TK point at the sub-block's own
// entries. A residual beyond +-31 is "coding error, program terminated".
void WriteBlockPayload(int logm, const int16_t* residuals, const int8_t* CB, const int32_t* TK,
                       int nonzeroCount, int lag, ByteSink& output, PayloadWorkspace& workspace);
// The same with the residual model given: the adaptive one, or the fixed one
// (which needs a largest magnitude of at least 3). The default encoder's
// rule above takes the fixed model for a dense residual of magnitude 3 up.
void WriteBlockPayloadWithModel(int logm, const int16_t* residuals, const int8_t* CB, const int32_t* TK,
                                bool adaptive, int lag, ByteSink& output, PayloadWorkspace& workspace);

// Reads a payload after the type byte and any lag byte, leaving the input at
// the next record. Fills 2^logm residuals and TK values and 2^logm/32 CB
// values; dCB is 2^logm/32 work entries.
void ReadBlockPayload(int logm, int16_t* residuals, int8_t* CB, int32_t* dCB, int32_t* TK,
                      ByteSource& input, PayloadWorkspace& workspace);

// A payload's residual section between BeginBlockPayload and
// FinishBlockPayload: its symbols can be decoded in the meantime, in part or
// whole, in turns with another section (ArithmeticDecoder::DecodeInTurns);
// Finish decodes the rest.
struct ResidualDecoding {
  ArithmeticDecoder decoder;
  SymbolRun run;  // the fixed model's lookup form, or the workspace's adaptive model

  // Nothing left for the decoding in turns to do.
  bool Stopped() const { return run.Complete() || run.badInput; }
};

// ReadBlockPayload in two phases. Begin reads the range byte, starts the
// model and the decoder on the section; Finish decodes what is left of the
// section (raising the error of bad input met in turns, where
// ReadBlockPayload raises it), returns to the section's end and reads the
// band values. Together they read and check exactly what ReadBlockPayload
// does, in the same order; the input is the decoder's between them.
void BeginBlockPayload(int logm, int16_t* residuals, ByteSource& input, PayloadWorkspace& workspace,
                       ResidualDecoding& section);
void FinishBlockPayload(int logm, int8_t* CB, int32_t* dCB, int32_t* TK, ByteSource& input,
                        ResidualDecoding& section);

}  // namespace zevo
