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
//                         base64, whose groups and lines run on from piece to piece): Next(piece),
//                         the piece's Place in the stream, given in order; Encode(piece, place,
//                         text), on any thread; End(text), what ends the stream
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "catalog/ordered_tasks.h"
#include "catalog/search.h"
#include "formats/ordered_pipe.h"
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

// The pieces of rows on their way to the output, in order, through the format's encoder: each
// piece is taken as it comes and given its place in the stream; it is encoded by the threads
// that make the rows of the pieces after it (they call Help, between the rows they make), by a
// few threads of the pipe's own, or by the calling thread when it must wait for it; and the
// encodings are written in order, on the calling thread, as they are done. So the encoding is
// mostly done by the threads that make the rows, as the rows are, and not by more threads than
// there are cores.
template <typename Encoder, typename Output>
class PieceOut {
 public:
  PieceOut(Output& out, unsigned workers)
      : out_(out),
        workers_(workers),
        slots_(2 * (std::size_t{workers} + 1)),
        pipe_(workers / kHelpedWorkers, slots_.size(),
              [this](std::size_t slot) { Encode(slots_[slot]); }) {}

  // Encodes a piece waiting for a thread, if there is one.
  void Help() { pipe_.Help(); }

  // Takes the piece, leaving memory for the next one in its place.
  bool Write(std::string& piece) {
    if (piece.empty()) return out_.ok();
    // What is done is written, and room made for the piece.
    while (pipe_.size() > 0 && pipe_.OldestDone(pipe_.full()))
      if (!WriteOldest()) return false;
    Slot& slot = slots_[pipe_.NextSlot()];
    slot.place = encoder_.Next(piece);
    slot.bytes.swap(piece);
    piece.clear();
    pipe_.Push();
    return out_.ok();
  }
  // The pieces under way, and the end of the stream. The pieces not started yet are encoded on
  // every core: nothing makes rows any more to help.
  bool Finish() {
    if (pipe_.waiting() > 1) {
      const std::size_t waiting = pipe_.waiting();
      OrderedTasks helpers(waiting, workers_, [this](std::size_t) { pipe_.Help(); });
      for (std::size_t i = 0; i < waiting; ++i) helpers.Wait(i);
    }
    while (pipe_.size() > 0) {
      pipe_.OldestDone(true);
      if (!WriteOldest()) return false;
    }
    std::string end;
    encoder_.End(end);
    return out_.Write(end);
  }
  bool ok() const { return out_.ok(); }

 private:
  // The pipe's own threads, one for this many of the writer's, encode as soon as a piece comes
  // when nothing else does: when the output is what holds the writing up, the threads that make
  // the rows wait for the writes too.
  static constexpr unsigned kHelpedWorkers = 4;
  struct Slot {
    std::string bytes;
    typename Encoder::Place place;
    std::string text;
  };

  void Encode(Slot& slot) const {
    slot.text.clear();
    encoder_.Encode(slot.bytes, slot.place, slot.text);
  }
  bool WriteOldest() {
    const bool written = out_.Write(slots_[pipe_.OldestSlot()].text);
    pipe_.Take();
    return written;
  }

  Output& out_;
  const unsigned workers_;
  Encoder encoder_;
  std::vector<Slot> slots_;
  OrderedPipe pipe_;  // after the slots, and destroyed before them
};

// The pieces of a format without an encoder go to the output as they are.
template <typename Output>
class PieceOut<NoEncoder, Output> {
 public:
  PieceOut(Output& out, unsigned) : out_(out) {}
  bool Write(std::string& piece) { return out_.Write(piece); }
  bool Finish() { return out_.ok(); }
  bool ok() const { return out_.ok(); }
  void Help() {}

 private:
  Output& out_;
};

template <typename Format>
class FormatWriter final : public TableWriter {
 public:
  template <typename Sink>
  FormatWriter(Sink& sink, const TableOptions& options)
      : out_(sink),
        format_(options),
        workers_(options.workers == TableOptions::kEveryCore ? WorkerThreads() : options.workers),
        pieceOut_(out_, workers_),
        runFormat_(*this) {
    valid_ = format_.Begin(out_);
    if (options.columns.targetNames && !format_.SetNames(*options.columns.targetNames, out_))
      valid_ = false;
  }

  bool Add(const std::vector<ListedStar>& stars) override {
    pending_.insert(pending_.end(), stars.begin(), stars.end());
    if (pending_.size() < kParallelRows) return pieceOut_.ok();
    return FormatPending();
  }

  bool SetTargetNames(const std::vector<std::string>& names) override {
    // The rows waiting for their text take the names they came with.
    if (!FormatPending()) return false;
    if (!format_.SetNames(names, out_)) valid_ = false;
    return valid_ && pieceOut_.ok();
  }

  bool AddRectangle(const QueryWindow& window, const std::string& catalogRoot,
                    SearchOutcome& outcome, std::size_t& rows) override {
    // The search's threads make the rows of each run as they scan it, a few runs ahead of the
    // one written: the listing is never held.
    bool ok = FormatPending();
    rows = 0;
    outcome =
        ReadCatalogText(window, catalogRoot, runFormat_, [&](std::string& text, std::size_t stars) {
          rows += stars;
          ok = ok && pieceOut_.Write(text);
        });
    return ok;
  }

  const StarText* RunFormat() const override { return &runFormat_; }

  bool AddText(const std::string& text) override {
    std::string piece = text;
    return FormatPending() && pieceOut_.Write(piece);
  }

  bool Finish() override {
    if (!FormatPending() || !pieceOut_.Finish() || !valid_) return false;
    return format_.End(out_);
  }

  const std::string& error() const override { return out_.error(); }

 private:
  using Encoder = typename EncoderOf<Format>::type;
  // Stars a worker formats at a time, and the stars gathered before they are formatted on
  // every core.
  static constexpr std::size_t kPieceRows = 3 << 12;
  static constexpr std::size_t kParallelRows = std::size_t{1} << 18;

  // The search's threads make the text of a run of rows as the writer's own threads do.
  struct Runs final : StarText {
    explicit Runs(FormatWriter& writer) : writer(writer) {}
    void Append(std::span<const ListedStar> stars, std::string& text) const override {
      writer.pieceOut_.Help();
      writer.format_.AppendRows(stars, text);
    }
    FormatWriter& writer;
  };

  // The waiting stars in pieces on every core, the pieces handed on in order.
  bool FormatPending() {
    const std::size_t count = pending_.size();
    if (count == 0 || !pieceOut_.ok()) {
      pending_.clear();  // nothing more is written after a failure
      return pieceOut_.ok();
    }
    const std::span<const ListedStar> stars(pending_);
    const bool ok = MakeInOrder(
        (count + kPieceRows - 1) / kPieceRows, workers_, pieces_,
        [&](std::size_t i, std::string& piece) {
          pieceOut_.Help();
          const std::size_t begin = i * kPieceRows;
          format_.AppendRows(stars.subspan(begin, std::min(kPieceRows, count - begin)), piece);
        },
        [&](std::string& piece) { return pieceOut_.Write(piece); });
    pending_.clear();
    return ok;
  }

  typename Format::Output out_;
  Format format_;
  const unsigned workers_;
  // After the output, and destroyed before it: a batch under way is written first.
  PieceOut<Encoder, typename Format::Output> pieceOut_;
  const Runs runFormat_;
  bool valid_ = true;                // the head and the names could be written as asked
  std::vector<ListedStar> pending_;  // stars not yet formatted
  std::vector<std::string> pieces_;  // the workers' pieces of rows
};

}  // namespace zarnak
