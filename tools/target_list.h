// Target lists for zarnak-query: one target a line, "NAME RA DEC", the three separated by blanks,
// tabs or commas. RA and Dec take the command line's forms (H:M:S or decimal hours;
// [+|-]D:M:S or decimal degrees). A name may be put in double quotes to hold blanks, commas or
// a "#"; two double quotes in it stand for one. "#" starts a comment outside quotes; empty and
// comment lines are skipped, and a line may end in CR LF.
//
// A list is read a batch of targets at a time, line by line, so that what is held is one batch
// and one line, never the whole list: the list may be larger than the memory, and it may come
// from a pipe or from standard input ("-"), which are read once, as they come.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/text_stream.h"
#include "tools/star_listing.h"

namespace zarnak {

// What a pass over a whole list finds: how many targets it holds and the widest name, in
// characters of FITS text (formats/fits_text.h), the width of a FITS table's target column.
struct TargetListSummary {
  std::size_t targets = 0;
  std::size_t widestName = 0;
};

class TargetListReader {
 public:
  // A line longer than this is refused: no target needs one, and a list that is not one (a
  // binary file given by mistake) is not held whole on the way to its first line end.
  static constexpr std::size_t kLongestLine = std::size_t{1} << 20;

  // Opens `path`, or standard input for "-"; false with `error` ("cannot read the target list
  // ...: reason").
  bool Open(const std::string& path, std::string& error);

  // The next targets of the list into `targets` (emptied first): `count` of them, or fewer when
  // their names come to `nameBytes`, or what is left; none at the end. False with `error` on a
  // bad line, naming the list and the line ("targets.txt, line 3: ..."), or on a failed read.
  bool ReadBatch(std::size_t count, std::size_t nameBytes, std::vector<Target>& targets,
                 std::string& error);

  // The list is a regular file, which can be read again from its start (TextStream).
  bool rereadable() const { return stream_.rereadable(); }
  // The path, or "standard input", as messages name the list.
  const std::string& name() const { return name_; }

 private:
  // The next line without its line end; false at the end of the list or on a failure (then
  // with `error`).
  bool NextLine(std::string_view& line, std::string& error);

  TextStream stream_;
  std::string name_;
  std::string buffer_;        // bytes read and not yet taken as lines, from `at_` on
  std::size_t at_ = 0;        // where the next line starts in buffer_
  std::size_t searched_ = 0;  // buffer_ holds no line end between at_ and here
  bool ended_ = false;        // the stream has reported its end
  std::size_t lineNumber_ = 0;
};

// Reads the whole list at `path` once, checking every line, and counts its targets; false with
// `error` on a bad line, a failed read or a list without a target. Memory holds one line at a
// time.
bool ScanTargetList(const std::string& path, TargetListSummary& summary, std::string& error);

// Reads the whole list into `targets`; false with `error` on a bad line, a failed read or a list
// without a target.
bool ReadTargetList(const std::string& path, std::vector<Target>& targets, std::string& error);

// The message for a list without a target.
std::string NoTargetMessage(const std::string& name);

}  // namespace zarnak
