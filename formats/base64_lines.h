// Base64 as VOTable's BINARY2 streams have it: lines of 76 characters, each ended by a line
// feed, the last line ended too, the end of the stream padded with '='.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zarnak {

// Base64 in lines, made a 12-bit half of a group at a time from a table: `column` is where the
// line stands before (characters on it) and after. `bytes` is a whole number of 3-byte groups
// but at the very end of the stream.
class Base64Lines {
 public:
  static constexpr std::size_t kLine = 76;                  // characters
  static constexpr std::size_t kLineBytes = kLine / 4 * 3;  // the bytes of a whole line

  Base64Lines();
  void Append(std::string& out, std::string_view bytes, std::size_t& column) const;

 private:
  char* PutGroup(char* p, const unsigned char* b) const;
  char* PutTwoGroups(char* p, const unsigned char* b) const;
  static char* EndGroup(char* p, std::size_t& column);
  std::array<std::array<char, 2>, 4096> pairs_{};
};

// The stream encoder of BINARY2 (formats/format_writer.h): the rows' bytes gathered in order and
// put in base64 in chunks of whole lines, so that each chunk starts a line wherever it is made
// (everything encoded before it is whole lines too), the bytes short of a line kept for the rows
// to come; at the end the rest, padded, and its last line ended.
class Base64Stream {
 public:
  void Take(const std::string& bytes) { binary_.append(bytes); }
  // Enough gathered to be worth encoding on every core.
  bool Full() const { return binary_.size() >= kBatchBytes; }
  // The chunks of what can be encoded now: the whole lines gathered, or with `last` everything.
  std::size_t Chunks(bool last);
  void Encode(std::size_t chunk, std::string& text) const;
  // The bytes of the chunks are encoded and handed on.
  void Encoded();

 private:
  static constexpr std::size_t kBatchBytes = std::size_t{8} << 20;
  static constexpr std::size_t kChunkBytes = Base64Lines::kLineBytes << 12;
  Base64Lines lines_;
  std::string binary_;        // gathered, not yet encoded; from the start of a line
  std::size_t encoding_ = 0;  // the bytes of the chunks under way
  bool last_ = false;         // they end the stream
};

}  // namespace zarnak
