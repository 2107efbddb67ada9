// Writes the generated table files into the project's folder:
//   generate_tables PROJECT_DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "tables/table_sources.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: generate_tables PROJECT_DIR\n");
    return 2;
  }
  for (const zevo::tables::GeneratedFile& file : zevo::tables::kGeneratedFiles) {
    const std::string path = std::string(argv[1]) + "/" + file.path;
    // Binary mode keeps line endings exactly as the source function made them, on every platform.
    std::ofstream out(path, std::ios::binary);
    out << file.source();
    // A failed open also shows up here, since the stream stays in its failed state; files written
    // earlier are kept.
    if (!out.flush()) {
      std::fprintf(stderr, "generate_tables: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("wrote %s\n", path.c_str());
  }
  return 0;
}
