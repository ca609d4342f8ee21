// Base64 as VOTable's BINARY2 streams have it: lines of 76 characters, each ended by a line
// feed, the last line ended too, the end of the stream padded with '='.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarnak {

// Base64 in lines, made a 12-bit half of a group at a time from a table.
class Base64Lines {
 public:
  static constexpr std::size_t kLine = 76;               // characters
  static constexpr std::size_t kLineGroups = kLine / 4;  // 3-byte groups
  static constexpr std::size_t kLineBytes = kLineGroups * 3;

  // Where a piece of the stream starts: how many bytes came before it, and the last of them
  // (those of the group they left open; at the start of the stream zeros).
  struct Place {
    std::uint64_t offset = 0;
    std::array<char, 4> last{};
  };
  // The place after `bytes`, which start at `place`.
  static void Advance(Place& place, std::string_view bytes);

  Base64Lines();
  // `bytes` in base64: `column` is where the line stands before (characters on it) and after.
  // `bytes` is a whole number of groups but at the very end of the stream.
  void Append(std::string& out, std::string_view bytes, std::size_t& column) const;
  // The piece of the stream that starts at `place`, in base64: the group the bytes before it
  // left open, completed by its first bytes, then its whole groups; the bytes short of a group
  // are the next piece's to encode.
  void AppendAt(std::string& out, std::string_view bytes, const Place& place) const;
  // The end of a stream that ends at `end`: the group left open, padded, and the last line
  // ended.
  void AppendEnd(std::string& out, const Place& end) const;

 private:
  char* PutGroup(char* p, const unsigned char* b) const;
  char* PutTwoGroups(char* p, const unsigned char* b) const;
  static char* EndGroup(char* p, std::size_t& column);
  std::array<std::array<char, 2>, 4096> pairs_{};
};

// The stream encoder of BINARY2 (formats/format_writer.h): each piece of the rows' bytes is
// given its place in the stream as the pieces come in order, and put in base64 on any thread.
class Base64Stream {
 public:
  using Place = Base64Lines::Place;
  // The place of the next piece, `bytes`.
  Place Next(std::string_view bytes) {
    const Place place = end_;
    Base64Lines::Advance(end_, bytes);
    return place;
  }
  void Encode(std::string_view bytes, const Place& place, std::string& text) const {
    lines_.AppendAt(text, bytes, place);
  }
  // What ends the stream, after every piece.
  void End(std::string& text) const { lines_.AppendEnd(text, end_); }

 private:
  Base64Lines lines_;
  Place end_;
};

}  // namespace zarnak
