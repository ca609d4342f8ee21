// zarnak-query --samp: the listing, written as a VOTable, sent to the SAMP clients that take
// tables, all of them by callAll or the one named by its samp.name, and the replies waited for,
// each client named on standard error with what it answered. The sending is samp/'s table
// sender; this is the command line's wording of it.
#pragma once

#include <string>
#include <vector>

#include "samp/samp_client.h"
#include "samp/table_sender.h"
#include "tools/query_options.h"

namespace zarnak {

class SampSender {
 public:
  explicit SampSender(const SampSendOptions& options);
  ~SampSender();  // unregisters

  // Registers with the hub and finds the clients to send to, before anything is searched.
  // False with a message on standard error (no hub, a hub that does not answer, no client that
  // takes tables, no client of the name given, naming those there are).
  bool Prepare();

  // Has `write` write the VOTable to `path` (a temporary file when empty, removed once every
  // receiver replied or the timeout passed), sends it as `tableName` and waits for the
  // replies. True when at least one client loaded it; false when `write` failed (its failure
  // is its own to tell) or no client loaded it.
  bool Send(const std::string& path, const std::string& tableName, const samp::TableWriter& write);

 private:
  SampSendOptions options_;
  samp::Client client_;
  samp::TableSender sender_{client_};
  std::vector<samp::ClientInfo> receivers_;
};

}  // namespace zarnak
