#include "core/measure/hyphen_dictionary.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace orlavin::measure {

namespace {

// libhyphen reads its file with fgets into buffers of these sizes: a longer line arrives
// in pieces, each taken as a line of its own. Reading the same pieces keeps the result equal.
constexpr std::size_t kLineBuffer = MAX_CHARS;
constexpr std::size_t kCharsetBuffer = MAX_NAME;

// The next piece of the file as fgets(buffer, size) would return it, or false at the end.
class PieceReader {
 public:
  explicit PieceReader(std::string text) : text_(std::move(text)) {}
  bool next(std::size_t bufferSize, std::string& piece) {
    if (at_ >= text_.size()) return false;
    const std::size_t limit = std::min(text_.size(), at_ + bufferSize - 1);
    std::size_t end = at_;
    while (end < limit) {
      if (text_[end++] == '\n') break;
    }
    piece.assign(text_, at_, end - at_);
    at_ = end;
    return true;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

void* mallocOrThrow(std::size_t bytes) {
  void* out = std::malloc(bytes == 0 ? 1 : bytes);
  if (out == nullptr) throw std::bad_alloc();
  return out;
}

void* reallocOrThrow(void* p, std::size_t bytes) {
  void* out = std::realloc(p, bytes);
  if (out == nullptr) throw std::bad_alloc();
  return out;
}

// One level of the dictionary, built in place in libhyphen's structure. The states are the
// nodes of a trie of the patterns' letter strings (every prefix of a pattern is a state), so
// a string's state is found by following transitions from the root; libhyphen finds it in
// its hash table, which is what makes its loader slow.
class LevelBuilder {
 public:
  LevelBuilder() {
    dict_ = static_cast<HyphenDict*>(mallocOrThrow(sizeof(HyphenDict)));
    std::memset(dict_, 0, sizeof(HyphenDict));
    dict_->states = static_cast<HyphenState*>(mallocOrThrow(sizeof(HyphenState)));
    dict_->num_states = 0;
    newState();
  }
  ~LevelBuilder() {
    if (dict_) hnj_hyphen_free(dict_);
  }
  LevelBuilder(const LevelBuilder&) = delete;
  LevelBuilder& operator=(const LevelBuilder&) = delete;

  HyphenDict* dict() { return dict_; }
  HyphenDict* release() { return std::exchange(dict_, nullptr); }

  // One line (with its line end) of the pattern file.
  void readLine(std::string line) {
    const std::string_view view(line);
    if (view.starts_with("LEFTHYPHENMIN")) {
      dict_->lhmin = static_cast<char>(number(view.substr(13)));
      return;
    }
    if (view.starts_with("RIGHTHYPHENMIN")) {
      dict_->rhmin = static_cast<char>(number(view.substr(14)));
      return;
    }
    if (view.starts_with("COMPOUNDLEFTHYPHENMIN")) {
      dict_->clhmin = static_cast<char>(number(view.substr(21)));
      return;
    }
    if (view.starts_with("COMPOUNDRIGHTHYPHENMIN")) {
      dict_->crhmin = static_cast<char>(number(view.substr(22)));
      return;
    }
    if (view.starts_with("NOHYPHEN")) {
      std::size_t from = 8;
      while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
      // The last character (the line end) goes; commas split the list, each one counted.
      std::free(dict_->nohyphen);
      dict_->nohyphen = mallocCopy(std::string_view(line).substr(from));
      const std::size_t size = line.size() - from;
      if (size > 0) {
        char* list = dict_->nohyphen;
        list[size - 1] = '\0';
        for (std::size_t k = size - 1; k-- > 1;) {
          if (list[k] == ',') {
            ++dict_->nohyphenl;
            list[k] = '\0';
          }
        }
      }
      return;
    }

    // "pattern/replacement,index,cut": the replacement's place counts from 1 in the file.
    bool hasRepl = false;
    std::string repl;
    signed char replindex = 0;
    signed char replcut = 0;
    std::string patternText = line;
    if (const std::size_t slash = line.find('/'); slash != std::string::npos) {
      hasRepl = true;
      patternText = line.substr(0, slash);
      std::string rest = line.substr(slash + 1);
      if (const std::size_t comma = rest.find(','); comma != std::string::npos) {
        const std::size_t comma2 = rest.find(',', comma + 1);
        if (comma2 != std::string::npos) {
          replindex = static_cast<signed char>(number(std::string_view(rest).substr(comma + 1, comma2 - comma - 1)) - 1);
          replcut = static_cast<signed char>(number(std::string_view(rest).substr(comma2 + 1)));
        }
        rest.resize(comma);
      } else {
        if (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
        if (!rest.empty() && rest.back() == '\r') rest.pop_back();
        replcut = static_cast<signed char>(patternText.size());
      }
      repl = std::move(rest);
    }

    // Letters and the digit before each: "1ba2" → word "ba", digits "100" + "2" … one per gap.
    std::string word;
    std::string digits = "0";
    for (unsigned char c : patternText) {
      if (c <= ' ') break;
      if (c >= '0' && c <= '9') {
        digits.back() = static_cast<char>(c);
      } else {
        word.push_back(static_cast<char>(c));
        digits.push_back('0');
      }
    }

    std::size_t skip = 0;
    if (!hasRepl) {
      while (skip < digits.size() && digits[skip] == '0') ++skip;
    } else {
      if (word.starts_with('.')) skip = 1;
      if (dict_->utf8) {
        // The replacement's place and length count characters in the file; the automaton
        // counts bytes.
        int characters = -1;
        int start = -1;
        for (std::size_t byte = word.starts_with('.') ? 1 : 0; byte < word.size() + 1; ++byte) {
          const auto c = static_cast<unsigned char>(byte < word.size() ? word[byte] : '\0');
          if ((c >> 6) != 2) ++characters;
          if (start < 0 && replindex == characters) {
            start = replindex;
            replindex = static_cast<signed char>(byte);
          }
          if (start >= 0 && characters - start == replcut) {
            replcut = static_cast<signed char>(static_cast<int>(byte) - replindex);
            break;
          }
        }
        if (word.starts_with('.')) --replindex;
      }
    }

    const int state = stateOfWord(word);
    HyphenState& s = dict_->states[state];
    std::free(s.match);
    s.match = mallocCopy(std::string_view(digits).substr(std::min(skip, digits.size())));
    std::free(s.repl);
    s.repl = hasRepl ? mallocCopy(repl) : nullptr;
    s.replindex = replindex;
    s.replcut = replcut != 0 ? replcut : static_cast<signed char>(word.size());
  }

  // Each state falls back to the state of its longest proper suffix that is one: the
  // failure link of the trie, found level by level (a suffix is shorter than its string).
  void linkFallbacks() {
    HyphenState* states = dict_->states;
    std::vector<int> queue;
    queue.reserve(static_cast<std::size_t>(dict_->num_states));
    queue.push_back(0);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const int parent = queue[head];
      for (int t = 0; t < states[parent].num_trans; ++t) {
        const HyphenTrans& edge = states[parent].trans[t];
        int target = -1;
        for (int fallback = states[parent].fallback_state; fallback >= 0 && target < 0;
             fallback = states[fallback].fallback_state)
          target = child(fallback, edge.ch);
        states[edge.new_state].fallback_state = target < 0 ? 0 : target;
        queue.push_back(edge.new_state);
      }
    }
  }

 private:
  static int number(std::string_view s) { return std::atoi(std::string(s).c_str()); }

  static char* mallocCopy(std::string_view s) {
    auto* out = static_cast<char*>(mallocOrThrow(s.size() + 1));
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    return out;
  }

  int child(int state, char letter) const {
    const HyphenState& s = dict_->states[state];
    for (int t = 0; t < s.num_trans; ++t)
      if (s.trans[t].ch == letter) return s.trans[t].new_state;
    return -1;
  }

  // Arrays grow when their size reaches a power of two, as libhyphen grows them.
  static bool full(int size) { return size > 0 && (size & (size - 1)) == 0; }

  int newState() {
    const int n = dict_->num_states;
    if (full(n))
      dict_->states = static_cast<HyphenState*>(reallocOrThrow(dict_->states, sizeof(HyphenState) * (static_cast<std::size_t>(n) << 1)));
    HyphenState& s = dict_->states[n];
    s.match = nullptr;
    s.repl = nullptr;
    s.replindex = 0;
    s.replcut = 0;
    s.fallback_state = -1;
    s.num_trans = 0;
    s.trans = nullptr;
    return dict_->num_states++;
  }

  void addTransition(int from, int to, char letter) {
    HyphenState& s = dict_->states[from];
    if (s.num_trans == 0) {
      s.trans = static_cast<HyphenTrans*>(mallocOrThrow(sizeof(HyphenTrans)));
    } else if (full(s.num_trans)) {
      s.trans = static_cast<HyphenTrans*>(reallocOrThrow(s.trans, sizeof(HyphenTrans) * (static_cast<std::size_t>(s.num_trans) << 1)));
    }
    s.trans[s.num_trans++] = HyphenTrans{letter, to};
  }

  // The state of `word`, made with those of its missing prefixes when new. States are
  // numbered as libhyphen numbers them: the word first, then its prefixes from the longest.
  int stateOfWord(const std::string& word) {
    int known = 0;
    std::size_t depth = 0;
    while (depth < word.size()) {
      const int next = child(known, word[depth]);
      if (next < 0) break;
      known = next;
      ++depth;
    }
    if (depth == word.size()) return known;
    made_.assign(word.size() + 1, -1);
    made_[depth] = known;
    for (std::size_t len = word.size(); len > depth; --len) made_[len] = newState();
    for (std::size_t len = word.size(); len > depth; --len) addTransition(made_[len - 1], made_[len], word[len - 1]);
    return made_[word.size()];
  }

  HyphenDict* dict_ = nullptr;
  std::vector<int> made_;
};

}  // namespace

HyphenDict* loadHyphenDictionary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  PieceReader reader(std::move(content));

  // The first line names the character set.
  char cset[MAX_NAME] = {};
  std::string piece;
  if (reader.next(kCharsetBuffer, piece)) {
    std::memcpy(cset, piece.data(), std::min(piece.size(), kCharsetBuffer - 1));
    for (char& c : cset)
      if (c == '\r' || c == '\n') c = '\0';
  }
  const int utf8 = std::strcmp(cset, "UTF-8") == 0 ? 1 : 0;

  // Patterns up to NEXTLEVEL make the first level; without it, the second is the default
  // one that keeps hyphens and apostrophes from breaking.
  LevelBuilder levels[2];
  for (LevelBuilder& level : levels) {
    std::memcpy(level.dict()->cset, cset, MAX_NAME);
    level.dict()->utf8 = utf8;
  }
  bool twoLevels = false;
  while (reader.next(kLineBuffer, piece)) {
    if (piece.starts_with("NEXTLEVEL")) {
      twoLevels = true;
      break;
    }
    if (!piece.starts_with('%')) levels[0].readLine(piece);
  }
  if (twoLevels) {
    while (reader.next(kLineBuffer, piece)) {
      if (piece.starts_with("NEXTLEVEL")) break;
      if (!piece.starts_with('%')) levels[1].readLine(piece);
    }
  } else if (utf8) {
    levels[1].readLine("NOHYPHEN ',\xe2\x80\x93,\xe2\x80\x99,-\n");
    levels[1].readLine("1-1\n");
    levels[1].readLine("1'1\n");
    levels[1].readLine("1\xe2\x80\x93" "1\n");
    levels[1].readLine("1\xe2\x80\x99" "1\n");
  } else {
    levels[1].readLine("NOHYPHEN ',-\n");
    levels[1].readLine("1-1\n");
    levels[1].readLine("1'1\n");
  }
  for (LevelBuilder& level : levels) level.linkFallbacks();

  HyphenDict* first = levels[0].release();
  HyphenDict* second = levels[1].release();
  if (twoLevels) {
    first->nextlevel = second;
    return first;
  }
  second->nextlevel = first;
  second->lhmin = first->lhmin;
  second->rhmin = first->rhmin;
  second->clhmin = first->clhmin != 0 ? first->clhmin : (first->lhmin != 0 ? first->lhmin : 3);
  second->crhmin = first->crhmin != 0 ? first->crhmin : (first->rhmin != 0 ? first->rhmin : 3);
  return second;
}

}  // namespace orlavin::measure
