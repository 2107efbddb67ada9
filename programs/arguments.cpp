#include "programs/arguments.h"

#include <algorithm>
#include <iterator>

namespace zevo {

namespace {

constexpr const char* kValueOptions[] = {"-a", "-b", "-c", "-d", "-m", "-n", "-q", "-u", "-T", "--rate", "--tag"};
constexpr const char* kFlagOptions[] = {
    "-e", "-f", "-F", "-h", "-i", "-j", "-p", "-Q", "-s", "-t", "-v", "-w", "-x", "--delete-input", "--version"};

// Long forms of letters.
constexpr struct {
  const char* name;
  const char* letter;
} kLongForms[] = {
    {"--help", "-h"},  {"--force", "-f"},   {"--quiet", "-Q"}, {"--test", "-i"},    {"--verify", "-v"},
    {"--extra", "-e"}, {"--threads", "-T"}, {"--plain", "-p"}, {"--recover", "-F"},
};

template <size_t N>
bool IsOneOf(const std::string& word, const char* const (&list)[N]) {
  return std::any_of(std::begin(list), std::end(list), [&](const char* known) { return word == known; });
}

// One word in the letter spelling: one or two words.
void Respell(const std::string& word, std::vector<std::string>& out) {
  if (word.starts_with("--")) {
    const size_t equals = word.find('=');
    std::string name = word.substr(0, equals);
    for (const auto& form : kLongForms) {
      if (name == form.name) name = form.letter;
    }
    out.push_back(name);
    if (equals != std::string::npos) out.push_back(word.substr(equals + 1));
    return;
  }
  if (word.size() > 2 && word[0] == '-' && IsValueOption(word.substr(0, 2))) {
    out.push_back(word.substr(0, 2));
    out.push_back(word.substr(2));
    return;
  }
  out.push_back(word);
}

// Whether a value option at i takes the next word: there is one and it is
// no known option (the rule of earlier versions, "-d -s" being -d and -s).
bool TakesNext(const std::vector<std::string>& words, size_t i, size_t end) {
  return IsValueOption(words[i]) && i + 1 < end && !IsKnownOption(words[i + 1]);
}

// Every word before end is an option or an option's value.
bool AllOptions(const std::vector<std::string>& words, size_t end) {
  for (size_t i = 0; i < end; ++i) {
    if (TakesNext(words, i, end)) {
      ++i;
    } else if (IsFileName(words[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsValueOption(const std::string& word) { return IsOneOf(word, kValueOptions); }

bool IsKnownOption(const std::string& word) { return IsValueOption(word) || IsOneOf(word, kFlagOptions); }

bool IsFileName(const std::string& word) { return word == "-" || word.empty() || word[0] != '-'; }

Arguments SortArguments(const std::vector<std::string>& given) {
  std::vector<std::string> words;
  for (const std::string& word : given) Respell(word, words);
  Arguments sorted;
  const size_t n = words.size();
  // An option that would be left without its value ("-T 4 music.wav") takes
  // the first name as its value instead.
  const bool valueLeft = n >= 3 && IsValueOption(words[n - 3]);
  if (n >= 2 && IsFileName(words[n - 1]) && IsFileName(words[n - 2]) && !valueLeft && AllOptions(words, n - 2)) {
    sorted.twoNames = true;
    sorted.options.assign(words.begin(), words.end() - 2);
    sorted.names.assign(words.end() - 2, words.end());
    return sorted;
  }
  for (size_t i = 0; i < n; ++i) {
    if (TakesNext(words, i, n)) {
      sorted.options.push_back(words[i]);
      sorted.options.push_back(words[++i]);
    } else if (IsFileName(words[i])) {
      sorted.names.push_back(words[i]);
    } else {
      sorted.options.push_back(words[i]);
    }
  }
  return sorted;
}

}  // namespace zevo
