/*
 * Turns rows into lines of text piece by piece, on several threads where it can, and writes the
 * pieces in row order. Both forms of WriteRowText wrap their rows in RowBlocks, which only points
 * into the caller's memory, so the rows must stay in place until the call returns. WriteBlocks
 * cuts them into pieces, has each formatted into one of a few reused buffers, and on the calling
 * thread waits for, writes and releases one piece after another.
 */
#include "catalog/row_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "catalog/ordered_tasks.h"
#include "catalog/star_row.h"

namespace zarnak {

namespace {

// Rows in one piece of text: about 900 KB, a good size for one write.
constexpr std::size_t kPieceRows = std::size_t{1} << 14;

// The rows as one sequence of blocks, with the first row of each.
class RowBlocks {
 public:
  explicit RowBlocks(const RowStore& rows) {
    for (std::size_t b = 0; b < rows.BlockCount(); ++b) Add(rows.Block(b));
  }
  explicit RowBlocks(std::span<const ZoneRecord> rows) { Add(rows); }

  std::size_t size() const { return count_; }
  // Calls visit(record) for rows [begin, end), in order.
  template <typename Visit>
  void ForEach(std::size_t begin, std::size_t end, Visit&& visit) const {
    // Needs a row at `begin`. Of blocks with equal first rows the last is chosen, so empty ones
    // are passed over: lengths 100, 0 and 50 give first rows 0, 100, 100, and row 100 is found in
    // the third block.
    std::size_t b = static_cast<std::size_t>(
        std::upper_bound(firstRows_.begin(), firstRows_.end(), begin) - firstRows_.begin() - 1);
    std::size_t at = begin - firstRows_[b];
    for (std::size_t row = begin; row < end; ++b, at = 0) {
      const std::span<const ZoneRecord> block = blocks_[b];
      const std::size_t take = std::min(block.size() - at, end - row);
      for (std::size_t i = 0; i < take; ++i) visit(block[at + i]);
      row += take;
    }
  }

 private:
  void Add(std::span<const ZoneRecord> block) {
    firstRows_.push_back(count_);
    blocks_.push_back(block);
    count_ += block.size();
  }

  std::vector<std::span<const ZoneRecord>> blocks_;
  std::vector<std::size_t> firstRows_;
  std::size_t count_ = 0;
};

bool WriteBlocks(const RowBlocks& blocks, const RowTextOptions& options,
                 const std::function<bool(const char*, std::size_t)>& write);

}  // namespace

bool WriteRowText(const RowStore& rows, const RowTextOptions& options,
                  const std::function<bool(const char*, std::size_t)>& write) {
  return WriteBlocks(RowBlocks(rows), options, write);
}

bool WriteRowText(std::span<const ZoneRecord> rows, const RowTextOptions& options,
                  const std::function<bool(const char*, std::size_t)>& write) {
  return WriteBlocks(RowBlocks(rows), options, write);
}

namespace {

bool WriteBlocks(const RowBlocks& blocks, const RowTextOptions& options,
                 const std::function<bool(const char*, std::size_t)>& write) {
  const std::size_t count = blocks.size();
  if (count == 0) return true;
  const std::size_t lineSize = kStarRowLength + options.lineEnd.size();
  const std::size_t pieces = (count + kPieceRows - 1) / kPieceRows;
  const unsigned workers =
      options.workers == RowTextOptions::kEveryCore ? WorkerThreads() : options.workers;

  // A buffer for each piece that may be under way at once; as many as memory allows.
  const std::size_t wanted = std::min<std::size_t>(pieces, 2 * (std::size_t{workers} + 1));
  std::vector<std::unique_ptr<char[]>> owned;
  std::vector<char*> slots;
  std::size_t pieceRows = kPieceRows;
  for (std::size_t i = 0; i < wanted; ++i) {
    // A failed allocation only ends the loop: the buffers obtained so far will do, with fewer
    // pieces under way.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPieceRows * lineSize]);
    if (!buffer) break;
    slots.push_back(buffer.get());
    owned.push_back(std::move(buffer));
  }
  if (slots.empty()) {
    if (options.spare == nullptr || options.spareBytes < lineSize) throw std::bad_alloc();
    slots.push_back(options.spare);
    // With lines of 55 bytes, a spare buffer of 4096 bytes takes 74 rows a piece, which is why the
    // number of pieces is worked out anew below.
    pieceRows = std::min(kPieceRows, options.spareBytes / lineSize);
  }
  const std::size_t pieceCount = (count + pieceRows - 1) / pieceRows;

  std::vector<std::size_t> sizes(pieceCount);
  // Needs no lock, as a piece writes only to its slot and its own entry of `sizes`. The last piece
  // may be short: of 40 000 rows in pieces of 16 384, the third has 7232.
  const auto format = [&](std::size_t piece) {
    char* const start = slots[piece % slots.size()];
    char* out = start;
    const std::size_t begin = piece * pieceRows;
    const std::string_view end = options.lineEnd;
    const char decimal = options.decimal;
    blocks.ForEach(begin, std::min(count, begin + pieceRows), [&](const ZoneRecord& record) {
      FormatStarRowTo(out, record, decimal);
      out += kStarRowLength;
      std::memcpy(out, end.data(), end.size());
      out += end.size();
    });
    sizes[piece] = static_cast<std::size_t>(out - start);
  };
  // One slot: the calling thread formats and writes in turn.
  OrderedTasks tasks(pieceCount, slots.size() > 1 ? workers : 0, format, slots.size());
  for (std::size_t piece = 0; piece < pieceCount; ++piece) {
    tasks.Wait(piece);
    if (!write(slots[piece % slots.size()], sizes[piece])) return false;
    // Pieces that share a slot must not overlap in time: with 4 slots, piece 5 is formatted over
    // piece 1's text, so piece 1 is released only once it is written.
    tasks.Release(piece);
  }
  return true;
}

}  // namespace

}  // namespace zarnak
