// The one table writer, over a format each (formats/table_writer.cpp makes it for the format
// asked for). It gathers the stars that come, turns them into pieces of rows on every core, and
// hands the pieces on in order, through the format's stream encoder where it has one.
//
// A format is a small type:
//
//   using Output = ...;  where its bytes go: TextOut over a byte sink, or the FITS file over a
//                        random-access sink; with Write(piece), ok() and error()
//   explicit Format(const TableOptions&);
//   bool Begin(Output&);                 its head; false when it cannot be written as asked
//   bool SetNames(const std::vector<std::string>&, Output&);
//                                        the target names as its rows hold them; false when
//                                        one cannot be
//   void AppendRows(std::span<const ListedStar>, std::string& piece) const;
//                                        the rows of a span of stars, on any thread
//   bool End(Output&);                   what follows the last row, and the last write
//
// and where it has them:
//
//   using Encoder = ...;  the stream its rows make once their pieces are in order (BINARY2's
//                         base64), which keeps what it cannot encode yet for the pieces to come:
//                         Take(piece); Full(); Chunks(last), the chunks of what can be encoded
//                         now (all of it when last); Encode(chunk, text), on any thread;
//                         Encoded(), once the chunks are handed on
//   bool AddRows(const RowStore&, Output&, unsigned workers) const;
//                         a whole rectangle from the window's compact rows (the rows format)
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "catalog/ordered_tasks.h"
#include "catalog/row_store.h"
#include "catalog/search.h"
#include "formats/table_writer.h"

namespace zarnak {

// Makes `count` pieces on `workers` threads besides the calling one, `make(i, piece)` on any
// thread into a ring of texts a few for each thread, and hands each to `take(piece)` on the
// calling thread in order. False as soon as `take` returns false.
template <typename Make, typename Take>
bool MakeInOrder(std::size_t count, unsigned workers, std::vector<std::string>& ring,
                 const Make& make, const Take& take) {
  ring.resize(
      std::max<std::size_t>(1, std::min<std::size_t>(count, 2 * (std::size_t{workers} + 1))));
  const auto run = [&](std::size_t i) {
    std::string& piece = ring[i % ring.size()];
    piece.clear();
    make(i, piece);
  };
  OrderedTasks tasks(count, ring.size() > 1 ? workers : 0, run, ring.size());
  for (std::size_t i = 0; i < count; ++i) {
    tasks.Wait(i);
    if (!take(ring[i % ring.size()])) return false;
    tasks.Release(i);
  }
  return true;
}

// The encoder of a format without one.
struct NoEncoder {};
template <typename Format>
struct EncoderOf {
  using type = NoEncoder;
};
template <typename Format>
requires requires {
  typename Format::Encoder;
}
struct EncoderOf<Format> {
  using type = typename Format::Encoder;
};

template <typename Format>
class FormatWriter final : public TableWriter {
 public:
  template <typename Sink>
  FormatWriter(Sink& sink, const TableOptions& options)
      : out_(sink),
        format_(options),
        workers_(options.workers == TableOptions::kEveryCore ? WorkerThreads() : options.workers),
        runFormat_(format_) {
    valid_ = format_.Begin(out_);
    if (options.columns.targetNames && !format_.SetNames(*options.columns.targetNames, out_))
      valid_ = false;
  }

  bool Add(const std::vector<ListedStar>& stars) override {
    pending_.insert(pending_.end(), stars.begin(), stars.end());
    if (pending_.size() < kParallelRows) return out_.ok();
    return FormatPending();
  }

  bool SetTargetNames(const std::vector<std::string>& names) override {
    // The rows waiting for their text take the names they came with.
    if (!FormatPending()) return false;
    if (!format_.SetNames(names, out_)) valid_ = false;
    return valid_ && out_.ok();
  }

  bool AddRectangle(const QueryWindow& window, const std::string& catalogRoot,
                    SearchOutcome& outcome, std::size_t& rows) override {
    bool ok = FormatPending();
    if constexpr (kFromCompactRows) {
      // The window's own search and rows, formatted on every core once the search is done: the
      // quickest way to the text, at the window's 12 bytes a row.
      RowStore store;
      outcome = ReadCatalog(window, catalogRoot, AppendingTo(store));
      rows = store.size();
      return format_.AddRows(store, out_, workers_) && ok;
    } else {
      rows = 0;
      outcome = ReadCatalogText(window, catalogRoot, runFormat_,
                                [&](const std::string& text, std::size_t stars) {
                                  rows += stars;
                                  ok = ok && Emit(text);
                                });
      return ok;
    }
  }

  const StarText* RunFormat() const override { return &runFormat_; }

  bool AddText(const std::string& text) override { return FormatPending() && Emit(text); }

  bool Finish() override {
    if (!FormatPending() || !Encode(true) || !valid_) return false;
    return format_.End(out_);
  }

  const std::string& error() const override { return out_.error(); }

 private:
  using Encoder = typename EncoderOf<Format>::type;
  static constexpr bool kEncoded = !std::is_same_v<Encoder, NoEncoder>;
  static constexpr bool kFromCompactRows =
      requires(const Format& f, const RowStore& r, typename Format::Output& o) {
    f.AddRows(r, o, 0u);
  };
  // Stars a worker formats at a time, and the stars gathered before they are formatted on
  // every core.
  static constexpr std::size_t kPieceRows = 3 << 12;
  static constexpr std::size_t kParallelRows = std::size_t{1} << 18;

  // The search's threads make the text of a run of rows as the writer's own threads do.
  struct Runs final : StarText {
    explicit Runs(const Format& format) : format(format) {}
    void Append(std::span<const ListedStar> stars, std::string& text) const override {
      format.AppendRows(stars, text);
    }
    const Format& format;
  };

  // The waiting stars in pieces on every core, the pieces handed on in order.
  bool FormatPending() {
    const std::size_t count = pending_.size();
    if (count == 0 || !out_.ok()) {
      pending_.clear();  // nothing more is written after a failure
      return out_.ok();
    }
    const std::span<const ListedStar> stars(pending_);
    const bool ok = MakeInOrder(
        (count + kPieceRows - 1) / kPieceRows, workers_, pieces_,
        [&](std::size_t i, std::string& piece) {
          const std::size_t begin = i * kPieceRows;
          format_.AppendRows(stars.subspan(begin, std::min(kPieceRows, count - begin)), piece);
        },
        [&](const std::string& piece) { return Emit(piece); });
    pending_.clear();
    return ok;
  }

  // A piece of rows, in order: to the output, or to the encoder, which encodes on every core
  // once it has gathered enough.
  bool Emit(const std::string& piece) {
    if constexpr (kEncoded) {
      encoder_.Take(piece);
      return encoder_.Full() ? Encode(false) : out_.ok();
    } else {
      return out_.Write(piece);
    }
  }

  // What the encoder can encode (everything when `last`), on every core, to the output.
  bool Encode(bool last) {
    if constexpr (kEncoded) {
      const bool ok = MakeInOrder(
          encoder_.Chunks(last), workers_, encoded_,
          [&](std::size_t i, std::string& text) { encoder_.Encode(i, text); },
          [&](const std::string& text) { return out_.Write(text); });
      if (!ok) return false;
      encoder_.Encoded();
    }
    return out_.ok();
  }

  typename Format::Output out_;
  Format format_;
  const unsigned workers_;
  const Runs runFormat_;
  bool valid_ = true;                // the head and the names could be written as asked
  std::vector<ListedStar> pending_;  // stars not yet formatted
  std::vector<std::string> pieces_;  // the workers' pieces of rows
  [[no_unique_address]] Encoder encoder_;
  std::vector<std::string> encoded_;  // the workers' chunks of the encoded stream
};

}  // namespace zarnak
