#include "tools/target_list.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "formats/fits_text.h"
#include "system/usable_cores.h"
#include "tools/coordinate_text.h"

namespace zarnak {

namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',';
}

// The code point of the UTF-8 sequence at `text[i]`, its length in `length`; nullopt for a byte
// that starts none, a sequence cut short, an overlong form, a surrogate or a value beyond
// U+10FFFF.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  length = lead < 0x80                   ? 1
           : lead >= 0xC2 && lead < 0xE0 ? 2
           : lead >= 0xE0 && lead < 0xF0 ? 3
           : lead >= 0xF0 && lead < 0xF5 ? 4
                                         : 0;
  if (length == 0 || i + length > text.size()) return std::nullopt;
  if (length == 1) return lead;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (byte(k) & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
    return std::nullopt;
  return code;
}

// False with `error` for a field that is not UTF-8, or holds a character that a list cannot
// carry: the C0 controls and DEL, the characters that readers take as line ends (U+0085 NEL,
// U+2028 and U+2029), and U+FFFE and U+FFFF, which are not characters of XML.
bool CheckCharacters(std::string_view field, std::string& error) {
  for (std::size_t i = 0, length = 0; i < field.size(); i += length) {
    const std::optional<char32_t> c = DecodeUtf8(field, i, length);
    if (!c) {
      error = "a name or value is not UTF-8 (byte " + std::to_string(i + 1) + " of \"" +
              FitsText(field) + "\", bytes as %XX)";
      return false;
    }
    if (*c < 0x20 || *c == 0x7f) {
      error = "a name or value holds a control character";
      return false;
    }
    if (*c == 0x85 || *c == 0x2028 || *c == 0x2029) {
      error = "a name holds U+0085, U+2028 or U+2029, which readers take as a line end";
      return false;
    }
    if (*c == 0xFFFE || *c == 0xFFFF) {
      error = "a name holds U+FFFE or U+FFFF, which a VOTable cannot hold";
      return false;
    }
  }
  return true;
}

// Splits a line into its fields; false with `error` for an unclosed quote or a character that a
// list cannot carry.
bool SplitFields(std::string_view line, std::vector<std::string>& fields, std::string& error) {
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    if (i == line.size() || line[i] == '#') return true;
    std::string field;
    if (line[i] == '"') {
      ++i;
      for (;;) {
        if (i == line.size()) {
          error = "a quoted name has no closing quote";
          return false;
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && !IsSeparator(line[i]) && line[i] != '#') {
        error = "a quoted name must be followed by a blank or a comma";
        return false;
      }
    } else {
      while (i < line.size() && !IsSeparator(line[i]) && line[i] != '#') field += line[i++];
    }
    if (!CheckCharacters(field, error)) return false;
    fields.push_back(std::move(field));
  }
}

}  // namespace

namespace {

// Reads one line into `targets` (nothing for an empty or comment line); false with `error`
// starting with `where`.
bool ParseTargetLine(std::string_view line, const std::string& where, std::vector<Target>& targets,
                     std::string& error) {
  // NextLine cuts at LF alone; a CR left here would join the last field and be refused as a
  // control character.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string> fields;
  std::string what;
  if (!SplitFields(line, fields, what)) {
    error = where + what;
    return false;
  }
  if (fields.empty()) return true;
  if (fields.size() != 3) {
    error = where + "expected NAME RA DEC, found " + std::to_string(fields.size()) +
            (fields.size() == 1 ? " field" : " fields");
    return false;
  }
  if (fields[0].empty()) {
    error = where + "the name is empty";
    return false;
  }
  // Dec is parsed only after a good RA, so `what` still holds the RA message and one test of `dec`
  // covers both.
  const std::optional<double> ra = ParseRightAscension(fields[1], "RA", what);
  const std::optional<double> dec = ra ? ParseDeclination(fields[2], "Dec", what) : std::nullopt;
  if (!dec) {
    error = where + what;
    return false;
  }
  if (*ra > 24.0) {
    error = where + "RA: \"" + fields[1] + "\" is beyond 24 h";
    return false;
  }
  if (*dec < -90.0 || *dec > 90.0) {
    error = where + "Dec: \"" + fields[2] + "\" is beyond the pole";
    return false;
  }
  targets.push_back({std::move(fields[0]), *ra, *dec});
  return true;
}

// What the stream is asked for at a time.
constexpr std::size_t kReadBytes = std::size_t{1} << 20;

}  // namespace

bool TargetListReader::Open(const std::string& path, std::string& error) {
  name_ = path == TextStream::kStandardInput ? "standard input" : path;
  buffer_.clear();
  at_ = searched_ = lineNumber_ = 0;
  ended_ = false;
  if (stream_.Open(path)) return true;
  error = "cannot read the target list " + name_ + ": " + stream_.error();
  return false;
}

bool TargetListReader::NextLine(std::string_view& line, std::string& error) {
  for (;;) {
    // Starts at `searched_`, so a line that spans several reads is not scanned again from its
    // start.
    const std::size_t end = buffer_.find('\n', searched_);
    if (end != std::string::npos || ended_) {
      // At the end of the stream, bytes after the last LF still make a line: A LF B and A LF B LF
      // both give A and B.
      if (end == std::string::npos && at_ == buffer_.size()) return false;
      const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
      line = std::string_view(buffer_).substr(at_, stop - at_);
      at_ = searched_ = end == std::string::npos ? stop : stop + 1;
      // A UTF-8 byte order mark before the first line.
      if (lineNumber_++ == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
      return true;
    }
    buffer_.erase(0, at_);
    at_ = 0;
    searched_ = buffer_.size();
    // After the erase the size is the length so far of one unfinished line, so the buffer never
    // grows beyond this limit plus one read, 2 MiB in all.
    if (buffer_.size() > kLongestLine) {
      error = name_ + ", line " + std::to_string(lineNumber_ + 1) + ": longer than " +
              std::to_string(kLongestLine) + " bytes";
      return false;
    }
    buffer_.resize(searched_ + kReadBytes);
    const std::int64_t got = stream_.Read(buffer_.data() + searched_, kReadBytes);
    buffer_.resize(searched_ + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    if (got < 0) {
      error = "cannot read the target list " + name_ + ": " + stream_.error();
      return false;
    }
    ended_ = got == 0;
  }
}

bool TargetListReader::ReadBatch(std::size_t count, std::size_t nameBytes,
                                 std::vector<Target>& targets, std::string& error) {
  targets.clear();
  std::size_t names = 0;
  std::string_view line;
  // Both limits must be above 0, since callers take an empty batch as the end. Names are counted
  // once their line is taken, so the last may pass `nameBytes`: with 10 and names of 6 bytes, two
  // targets come.
  while (targets.size() < count && names < nameBytes) {
    // NextLine returns false both at the end and on a failure; an empty `error` tells them apart.
    error.clear();
    if (!NextLine(line, error)) return error.empty();
    if (!ParseTargetLine(line, name_ + ", line " + std::to_string(lineNumber_) + ": ", targets,
                         error))
      return false;
    if (!targets.empty()) names += targets.back().name.size();
  }
  return true;
}

std::string NoTargetMessage(const std::string& name) {
  return "the target list " + name + " holds no target";
}

namespace {

// What the check of a piece of a list, whole lines, finds: its targets and widest name, or that
// it holds a line that the reader would refuse (or a line so long that whether it would needs
// the reader's own steps).
struct PieceCheck {
  std::size_t targets = 0;
  std::size_t widestName = 0;
  bool clean = true;
};

PieceCheck CheckPiece(std::string_view text, bool startsList) {
  PieceCheck check;
  std::vector<Target> target;
  std::string error;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (at == 0 && startsList && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    at = end + 1;
    if (line.size() >= TargetListReader::kLongestLine / 2 ||
        !ParseTargetLine(line, {}, target, error)) {
      check.clean = false;
      return check;
    }
    if (!target.empty()) {
      ++check.targets;
      check.widestName = std::max(check.widestName, FitsTextWidth(target.back().name));
      target.clear();
    }
  }
  return check;
}

// The check of a whole regular file on every core: the file read a block at a time, each block
// cut at line ends into a piece a thread, the pieces checked at once. False when a piece holds a
// line the reader would refuse, or the file cannot be read: the reader's own pass then says
// which line and why.
bool CheckBlocks(const std::string& path, TargetListSummary& summary) {
  TextStream stream;
  if (!stream.Open(path) || !stream.rereadable()) return false;
  const unsigned threads = std::max(1u, UsableCores());
  const std::size_t blockBytes = std::size_t{threads} * (std::size_t{1} << 21);
  std::string block;
  bool startsList = true, ended = false;
  while (!ended) {
    const std::size_t kept = block.size();
    block.resize(kept + blockBytes);
    const std::int64_t got = stream.Read(block.data() + kept, blockBytes);
    if (got < 0) return false;
    block.resize(kept + static_cast<std::size_t>(got));
    ended = got == 0;
    // Whole lines only, but at the end of the file, where the last line may have no line end.
    const std::size_t lastEnd = block.rfind('\n');
    const std::size_t whole =
        ended ? block.size() : (lastEnd == std::string::npos ? 0 : lastEnd + 1);
    if (whole == 0) {
      if (block.size() > TargetListReader::kLongestLine) return false;
      continue;
    }
    const std::string_view text(block.data(), whole);
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = std::min(text.size(), at + text.size() / threads + 1);
      if (end < text.size()) {
        const std::size_t lineEnd = text.find('\n', end - 1);
        end = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
      }
      pieces.push_back(text.substr(at, end - at));
      at = end;
    }
    std::vector<PieceCheck> checks(pieces.size());
    // A piece whose check runs out of memory, or finds no thread to run on, is checked on
    // this thread, or left to the reader's own pass.
    const auto check = [&](std::size_t i) {
      try {
        checks[i] = CheckPiece(pieces[i], i == 0 && startsList);
      } catch (const std::bad_alloc&) {
        checks[i].clean = false;
      }
    };
    std::vector<std::thread> workers;
    workers.reserve(pieces.size());
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      try {
        workers.emplace_back(check, i);
      } catch (const std::system_error&) {
        check(i);
      }
    }
    check(0);
    for (std::thread& worker : workers) worker.join();
    for (const PieceCheck& check : checks) {
      if (!check.clean) return false;
      summary.targets += check.targets;
      summary.widestName = std::max(summary.widestName, check.widestName);
    }
    startsList = false;
    block.erase(0, whole);
  }
  return summary.targets > 0;
}

bool CheckInParallel(const std::string& path, TargetListSummary& summary) {
  try {
    return CheckBlocks(path, summary);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool ScanTargetList(const std::string& path, TargetListSummary& summary, std::string& error) {
  summary = {};
  if (CheckInParallel(path, summary)) return true;
  summary = {};
  TargetListReader reader;
  if (!reader.Open(path, error)) return false;
  std::vector<Target> batch;
  do {
    if (!reader.ReadBatch(std::size_t{1} << 16, ~std::size_t{0}, batch, error)) return false;
    summary.targets += batch.size();
    for (const Target& t : batch)
      summary.widestName = std::max(summary.widestName, FitsTextWidth(t.name));
  } while (!batch.empty());
  if (summary.targets > 0) return true;
  error = NoTargetMessage(reader.name());
  return false;
}

bool ReadTargetList(const std::string& path, std::vector<Target>& targets, std::string& error) {
  TargetListReader reader;
  if (!reader.Open(path, error)) return false;
  targets.clear();
  std::vector<Target> batch;
  do {
    if (!reader.ReadBatch(std::size_t{1} << 16, ~std::size_t{0}, batch, error)) return false;
    // The moved-from targets still count in the batch's size, so the loop test holds; the next
    // ReadBatch clears them.
    targets.insert(targets.end(), std::make_move_iterator(batch.begin()),
                   std::make_move_iterator(batch.end()));
  } while (!batch.empty());
  if (!targets.empty()) return true;
  error = NoTargetMessage(reader.name());
  return false;
}

}  // namespace zarnak
