#include "formats/fits_io_driver.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>
extern "C" {
#include <fitsio2.h>  // fits_register_driver
}

namespace zarnak {

namespace {

constexpr char kPrefix[] = "zarnak://";

// CFITSIO hands its buffers over a 2880-byte record at a time; consecutive ones are gathered
// into writes of this size.
constexpr std::size_t kGathered = std::size_t{4} << 20;

// One sink as CFITSIO sees it: its place, where the next read or write goes, and its size;
// and the records written at `pendingAt` that are not yet handed to it.
struct Slot {
  RandomAccessSink* sink = nullptr;
  bool open = false;  // created by CFITSIO and not closed yet
  std::uint64_t place = 0;
  std::uint64_t size = 0;
  std::vector<char> pending;
  std::uint64_t pendingAt = 0;

  bool HandOver() {
    if (pending.empty()) return true;
    const bool ok = sink->WriteAt(pendingAt, pending.data(), pending.size());
    pending.clear();
    return ok;
  }
  bool Write(const char* data, std::size_t bytes) {
    const bool follows = !pending.empty() && place == pendingAt + pending.size();
    if (!follows || pending.size() + bytes > kGathered) {
      if (!HandOver()) return false;
      if (bytes >= kGathered) return sink->WriteAt(place, data, bytes);
      pending.reserve(kGathered);
      pendingAt = place;
    }
    pending.insert(pending.end(), data, data + bytes);
    return true;
  }
};

std::mutex slotsLock;
std::vector<Slot> slots;  // by the number in the file's name, which is CFITSIO's handle

Slot* SlotOf(int handle) {
  const std::lock_guard<std::mutex> held(slotsLock);
  if (handle < 0 || static_cast<std::size_t>(handle) >= slots.size() ||
      slots[handle].sink == nullptr)
    return nullptr;
  return &slots[handle];  // not moved while its file is open: slots are added before
}

int Create(char* name, int* handle) {
  char* end = nullptr;
  const long n = std::strtol(name, &end, 10);
  const std::lock_guard<std::mutex> held(slotsLock);
  if (end == name || *end != '\0' || n < 0 || static_cast<std::size_t>(n) >= slots.size() ||
      slots[n].sink == nullptr || slots[n].open)
    return FILE_NOT_CREATED;
  slots[n].open = true;
  *handle = static_cast<int>(n);
  return 0;
}

// The file exists only as created by CFITSIO: it is never opened, or removed, by name.
int Open(char*, int, int*) {
  return FILE_NOT_OPENED;
}
int Remove(char*) {
  return FILE_NOT_OPENED;
}

int Close(int handle) {
  Slot* s = SlotOf(handle);
  if (s == nullptr) return 0;
  const bool written = s->HandOver();
  const std::lock_guard<std::mutex> held(slotsLock);
  s->open = false;
  return written ? 0 : WRITE_ERROR;
}

int Size(int handle, LONGLONG* size) {
  Slot* s = SlotOf(handle);
  if (s == nullptr) return READ_ERROR;
  *size = static_cast<LONGLONG>(s->size);
  return 0;
}

int Seek(int handle, LONGLONG place) {
  Slot* s = SlotOf(handle);
  if (s == nullptr || place < 0) return SEEK_ERROR;
  s->place = static_cast<std::uint64_t>(place);
  return 0;
}

int Read(int handle, void* buffer, long bytes) {
  Slot* s = SlotOf(handle);
  if (s == nullptr || bytes < 0 || s->place + static_cast<std::uint64_t>(bytes) > s->size)
    return END_OF_FILE;
  if (!s->HandOver() ||
      !s->sink->ReadAt(s->place, static_cast<char*>(buffer), static_cast<std::size_t>(bytes)))
    return READ_ERROR;
  s->place += static_cast<std::uint64_t>(bytes);
  return 0;
}

int Write(int handle, void* buffer, long bytes) {
  Slot* s = SlotOf(handle);
  if (s == nullptr || bytes < 0) return WRITE_ERROR;
  if (!s->Write(static_cast<const char*>(buffer), static_cast<std::size_t>(bytes)))
    return WRITE_ERROR;
  s->place += static_cast<std::uint64_t>(bytes);
  s->size = std::max(s->size, s->place);
  return 0;
}

// CFITSIO cuts a file only where it deletes what it wrote at its end, which a table written
// row after row never does; anything shorter than the file is refused rather than left long.
int Truncate(int handle, LONGLONG size) {
  Slot* s = SlotOf(handle);
  if (s == nullptr || size < 0 || static_cast<std::uint64_t>(size) < s->size) return WRITE_ERROR;
  s->size = static_cast<std::uint64_t>(size);
  return 0;
}

// Hands over what is gathered; the sink's owner flushes it to the disk when the file is whole.
int Flush(int handle) {
  Slot* s = SlotOf(handle);
  return s == nullptr || s->HandOver() ? 0 : WRITE_ERROR;
}

bool Register() {
  static const bool registered = [] {
    if (fits_init_cfitsio() != 0) return false;
    std::string prefix = kPrefix;  // CFITSIO keeps a copy
    return fits_register_driver(prefix.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                Open, Create, Truncate, Close, Remove, Size, Flush, Seek, Read,
                                Write) == 0;
  }();
  return registered;
}

}  // namespace

FitsDriverFile::FitsDriverFile(RandomAccessSink& sink) {
  if (!Register()) return;
  const std::lock_guard<std::mutex> held(slotsLock);
  auto free = std::find_if(slots.begin(), slots.end(), [](const Slot& s) { return !s.sink; });
  if (free == slots.end()) {
    // A slot is never moved while a file uses it: the few there will ever be are made at once.
    constexpr std::size_t kSlots = 64;
    if (slots.empty()) slots.reserve(kSlots);
    if (slots.size() == kSlots) return;
    free = slots.emplace(slots.end());
  }
  *free = Slot{};
  free->sink = &sink;
  slot_ = static_cast<int>(free - slots.begin());
  url_ = kPrefix + std::to_string(slot_);
}

FitsDriverFile::~FitsDriverFile() {
  if (slot_ < 0) return;
  const std::lock_guard<std::mutex> held(slotsLock);
  slots[slot_] = Slot{};
}

}  // namespace zarnak
