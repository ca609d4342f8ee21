// A result sink that keeps the rows in a RowStore and has no window: no banner, no pointer,
// no beep. The command-line search and the benchmarks use it.
#pragma once

#include <string>

#include "catalog/row_store.h"
#include "catalog/search.h"

namespace zarnak {

class RowStoreSink : public ResultSink {
 public:
  explicit RowStoreSink(RowStore& rows) : rows_(rows) {}
  void ZoneDone(RowStore&& zoneRows) override { rows_.Append(std::move(zoneRows)); }
  std::size_t RowCount() const override { return rows_.size(); }
  void SetCounterCaption(const std::string& caption) override { caption_ = caption; }
  void ShowSearchingBanner(bool) override {}
  void SetBusyPointer(bool) override {}
  void Beep() override {}

  const std::string& caption() const { return caption_; }

 private:
  RowStore& rows_;
  std::string caption_ = CounterCaption(0);
};

}  // namespace zarnak
