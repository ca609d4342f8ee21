#include "formats/table_writer.h"

#include "formats/fits_table.h"
#include "formats/format_writer.h"
#include "formats/text_formats.h"
#include "formats/votable.h"

namespace zarnak {

namespace {

// A format written front to back, over a stream.
template <typename Format>
std::unique_ptr<TableWriter> StreamWriter(ByteSink* stream, const TableOptions& options) {
  if (stream == nullptr) return nullptr;
  return std::make_unique<FormatWriter<Format>>(*stream, options);
}

// The one place a format is chosen: the writer of each, over the sink it is written to.
std::unique_ptr<TableWriter> MakeWriter(ByteSink* stream, RandomAccessSink* file,
                                        const TableOptions& options) {
  switch (options.format) {
    case ListFormat::Rows:
      return StreamWriter<RowsFormat>(stream, options);
    case ListFormat::Csv:
      return StreamWriter<CsvFormat>(stream, options);
    case ListFormat::Tsv:
      return StreamWriter<TsvFormat>(stream, options);
    case ListFormat::VoTable:
      return StreamWriter<TableDataFormat>(stream, options);
    case ListFormat::VoTableBinary2:
      return StreamWriter<Binary2Format>(stream, options);
    case ListFormat::Fits:
      return file != nullptr ? MakeFitsTableWriter(*file, options) : nullptr;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<TableWriter> MakeTableWriter(ByteSink& sink, const TableOptions& options) {
  return MakeWriter(&sink, nullptr, options);
}

std::unique_ptr<TableWriter> MakeTableWriter(RandomAccessSink& sink, const TableOptions& options) {
  return MakeWriter(nullptr, &sink, options);
}

}  // namespace zarnak
