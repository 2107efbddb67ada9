// The words of the command line sorted into options and file names, and
// the form they take. Long options and values attached to their letter
// (-c2, --rate=44100) are first spelt as the letter and a separate value,
// so that every later reading (FindValueOption, FindFlagOption) sees one
// spelling.
#pragma once

#include <string>
#include <vector>

namespace zevo {

struct Arguments {
  // In their order, each value after its option.
  std::vector<std::string> options;
  std::vector<std::string> names;
  // The original form: the last two words are the input and the output,
  // and every word before them is an option or an option's value (an
  // option with a value of its own: "-T 4 in.wav" is no such form).
  bool twoNames = false;
};

Arguments SortArguments(const std::vector<std::string>& words);

// Options that take the next word as their value, and flags.
bool IsValueOption(const std::string& word);
bool IsKnownOption(const std::string& word);
// A word that names a file: "-" (standard input or output), or any word
// that does not begin with '-'.
bool IsFileName(const std::string& word);

}  // namespace zevo
