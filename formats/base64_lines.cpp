#include "formats/base64_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "formats/binary_row.h"

namespace zarnak {

Base64Lines::Base64Lines() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < pairs_.size(); ++i)
    pairs_[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
}

inline char* Base64Lines::PutGroup(char* p, const unsigned char* b) const {
  const std::uint32_t v = (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | b[2];
  std::memcpy(p, pairs_[v >> 12].data(), 2);
  std::memcpy(p + 2, pairs_[v & 0xfff].data(), 2);
  return p + 4;
}

// The groups of the six bytes at `b`, which may read the two after them.
inline char* Base64Lines::PutTwoGroups(char* p, const unsigned char* b) const {
  std::uint64_t w;
  std::memcpy(&w, b, 8);
  if constexpr (std::endian::native == std::endian::little) w = ByteSwapped(w);
  std::memcpy(p, pairs_[w >> 52].data(), 2);
  std::memcpy(p + 2, pairs_[(w >> 40) & 0xfff].data(), 2);
  std::memcpy(p + 4, pairs_[(w >> 28) & 0xfff].data(), 2);
  std::memcpy(p + 6, pairs_[(w >> 16) & 0xfff].data(), 2);
  return p + 8;
}

inline char* Base64Lines::EndGroup(char* p, std::size_t& column) {
  column += 4;
  if (column == kLine) {
    *p++ = '\n';
    column = 0;
  }
  return p;
}

void Base64Lines::Append(std::string& out, std::string_view bytes, std::size_t& column) const {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t start = out.size();
  out.resize(start + (n + 2) / 3 * 4 + (n + 2) / 3 * 4 / kLine + 2);
  char* p = out.data() + start;
  std::size_t i = 0;
  // The line begun before, a group at a time; then whole lines; then the groups left.
  for (; column != 0 && i + 3 <= n; i += 3) p = EndGroup(PutGroup(p, b + i), column);
  for (; i + kLineBytes <= n; i += kLineBytes) {
    // Two groups from one 8-byte read, which stays within the line, then the line's last.
    for (std::size_t g = 0; g + 6 < kLineBytes; g += 6) p = PutTwoGroups(p, b + i + g);
    p = PutGroup(p, b + i + kLineBytes - 3);
    *p++ = '\n';
  }
  for (; i + 3 <= n; i += 3) p = EndGroup(PutGroup(p, b + i), column);
  if (i < n) {  // the end of the stream: one or two bytes, padded
    const bool two = i + 1 < n;
    const std::uint32_t v = (std::uint32_t{b[i]} << 16) | (two ? std::uint32_t{b[i + 1]} << 8 : 0);
    std::memcpy(p, pairs_[v >> 12].data(), 2);
    p[2] = two ? pairs_[v & 0xfff][0] : '=';
    p[3] = '=';
    p = EndGroup(p + 4, column);
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void Base64Lines::Advance(Place& place, std::string_view bytes) {
  place.offset += bytes.size();
  const std::size_t kept = std::min(bytes.size(), place.last.size());
  std::copy(place.last.begin() + static_cast<std::ptrdiff_t>(kept), place.last.end(),
            place.last.begin());
  std::copy(bytes.end() - static_cast<std::ptrdiff_t>(kept), bytes.end(),
            place.last.end() - static_cast<std::ptrdiff_t>(kept));
}

namespace {

// Where the line stands at `offset` bytes into the stream, at the start of its group.
std::size_t ColumnAt(std::uint64_t offset) {
  return static_cast<std::size_t>(offset / 3 % Base64Lines::kLineGroups * 4);
}

}  // namespace

void Base64Lines::AppendAt(std::string& out, std::string_view bytes, const Place& place) const {
  const std::size_t open = static_cast<std::size_t>(place.offset % 3);
  std::size_t column = ColumnAt(place.offset);
  std::size_t start = 0;
  if (open > 0) {
    start = std::min(bytes.size(), 3 - open);
    if (start < 3 - open) return;  // the group is still open after this piece
    char group[3];
    std::copy(place.last.end() - static_cast<std::ptrdiff_t>(open), place.last.end(), group);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start), group + open);
    Append(out, std::string_view(group, 3), column);
  }
  const std::size_t whole = (bytes.size() - start) / 3 * 3;
  Append(out, bytes.substr(start, whole), column);
}

void Base64Lines::AppendEnd(std::string& out, const Place& end) const {
  const std::size_t open = static_cast<std::size_t>(end.offset % 3);
  std::size_t column = ColumnAt(end.offset);
  if (open > 0)
    Append(out, std::string_view(end.last.data() + end.last.size() - open, open), column);
  if (column != 0) out.push_back('\n');
}

}  // namespace zarnak
