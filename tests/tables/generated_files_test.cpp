// The committed table files are what the generator writes with MPFR today:
// every value, and the text around them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tables/table_sources.h"

namespace zevo {
namespace {

std::string Committed(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(GeneratedFiles, AreWhatTheGeneratorWrites) {
  for (const tables::GeneratedFile& file : tables::kGeneratedFiles) {
    const std::string committed = Committed(std::string(ZEVO_SOURCE_DIR) + "/" + file.path);
    const std::string generated = file.source();
    if (committed == generated) continue;
    // The first line that differs, rather than two files' worth of text.
    std::istringstream a(committed), b(generated);
    std::string lineA, lineB;
    int line = 1;
    while (std::getline(a, lineA) && std::getline(b, lineB) && lineA == lineB) ++line;
    ADD_FAILURE() << file.path << " differs from the generator's output at line " << line << ":\n  committed: "
                  << lineA << "\n  generated: " << lineB << "\n(build/tools/generate_tables . rewrites it)";
  }
}

}  // namespace
}  // namespace zevo
